// Pixel tests on one picture: each expected pixel is checked and remembered,
// and when any of them was wrong, the actual picture and a difference
// picture (the actual one faded, each wrong pixel in magenta) are written as
// PNG files under the build tree's test-pictures/ folder, as libgd's own
// tests do, and the failure says where.
//
//   Picture p = Draw(39.5, 32, 30);
//   PixelCheck check(50, 100, [&](int x, int y) { return p.At(x, y); });
//   ASSERT_TRUE(check.Is(16, 30, kMercury));
//
// Colours are 0xRRGGBB; (0, 0) is the picture's lower-left pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kalorvik::testing {

class PixelCheck {
 public:
  using Reader = std::function<std::uint32_t(int x, int y)>;

  // `pixel` must stay valid for as long as the check lives.
  PixelCheck(int width, int height, Reader pixel);
  ~PixelCheck();
  PixelCheck(const PixelCheck&) = delete;
  PixelCheck& operator=(const PixelCheck&) = delete;

  ::testing::AssertionResult Is(int x, int y, std::uint32_t color);
  ::testing::AssertionResult IsNot(int x, int y, std::uint32_t color);

  // Where the pictures of a failed check go: <build>/test-pictures/.
  static std::string PicturesDirectory();

 private:
  ::testing::AssertionResult Record(int x, int y, bool ok, const char* relation, std::uint32_t color);

  int width_, height_;
  Reader pixel_;
  std::vector<bool> wrong_;
  bool anyWrong_ = false;
};

}  // namespace kalorvik::testing
