// A window's pixels as the core hands them to a display driver.
#pragma once

#include <cstdint>
#include <vector>

namespace kalorvik::pm {

struct Surface {
  static constexpr std::uint32_t kBackground = 0xFFFFFF;

  int cx = 0;
  int cy = 0;
  std::vector<std::uint32_t> pels;  // 0xRRGGBB, rows bottom-up

  void Resize(int width, int height) {
    cx = width > 0 ? width : 0;
    cy = height > 0 ? height : 0;
    pels.assign(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy), kBackground);
  }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < cx && y < cy; }
  std::uint32_t& At(int x, int y) { return pels[static_cast<std::size_t>(y) * cx + x]; }
  std::uint32_t At(int x, int y) const { return pels[static_cast<std::size_t>(y) * cx + x]; }
};

}  // namespace kalorvik::pm
