// The tray icon's picture: the whole degrees as digits on a background whose
// colour says the level. Shared by the bus's status item and the X11 tray.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalorvik::tray {

enum class Level { kNormal, kPassive, kCritical };

// What the icon shows: `text` is the title's whole degrees ("45", "-12",
// "105"), or empty for no sensor, drawn as a dash.
struct TrayContent {
  std::string text;
  Level level = Level::kNormal;
  bool operator==(const TrayContent&) const = default;
};

// The icon at `width` × `height` pixels, top row first, each 0xAARRGGBB in
// host order. The digits shrink to fit; they are never cut. Sizes below 1 or
// past 1024 give an empty picture.
std::vector<std::uint32_t> DrawTrayPicture(const TrayContent& content, int width, int height);

}  // namespace kalorvik::tray
