// A window's picture once it has settled, written as a PNG: what the README's
// screenshot tools share (window_picture.cpp, tray_shot.cpp).
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <vector>

namespace kalorvik::testing {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<int> pixels;  // 0xRRGGBB, row by row from the top
};

// The window's pixels; none when it is not viewable or cannot be read.
std::optional<Picture> GrabWindow(Display* d, Window w);

// Grabs with `grab` every 300 ms until two grabs in a row are alike, for up
// to 30 s; the last one, or nothing when none settled. `grab` gives nothing
// while there is nothing to show yet.
std::optional<Picture> SettledPicture(const std::function<std::optional<Picture>()>& grab);

// False, with errno set, when `path` could not be written.
bool WritePng(const Picture& picture, const char* path);

}  // namespace kalorvik::testing
