// The built icons: every hicolor size, square, on a transparent ground, the
// thermometer filling the square's height with its dark outline, light glass
// and red column where a thermometer has them; drawn again, the same bytes.
#include <gtest/gtest.h>

#include <gd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kIcons = KALORVIK_ICON_DIR;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

gdImagePtr Load(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  gdImagePtr image = gdImageCreateFromPng(f);
  std::fclose(f);
  return image;
}

bool Opaque(int c) {
  return gdTrueColorGetAlpha(c) == gdAlphaOpaque;
}
bool Red(int c) {
  return Opaque(c) && gdTrueColorGetRed(c) > 180 && gdTrueColorGetGreen(c) < 40 && gdTrueColorGetBlue(c) < 40;
}
// The outline's outermost pixels are partly covered.
bool Dark(int c) {
  return gdTrueColorGetAlpha(c) <= gdAlphaMax / 4 && gdTrueColorGetRed(c) < 80 && gdTrueColorGetGreen(c) < 80 &&
         gdTrueColorGetBlue(c) < 80;
}
bool Light(int c) {
  return Opaque(c) && gdTrueColorGetRed(c) > 200 && gdTrueColorGetGreen(c) > 200 && gdTrueColorGetBlue(c) > 200;
}

TEST(IconTest, EverySizeIsAThermometerFillingItsSquare) {
  for (int size : {16, 22, 24, 32, 48, 64, 128}) {
    SCOPED_TRACE(size);
    gdImagePtr icon = Load(kIcons / std::to_string(size) / "kalorvik.png");
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(gdImageTrueColor(icon));
    ASSERT_EQ(gdImageSX(icon), size);
    ASSERT_EQ(gdImageSY(icon), size);
    auto at = [&](int x, int y) { return gdImageGetTrueColorPixel(icon, x, y); };

    // Transparent corners; what is drawn spans nearly the whole height and
    // at least half the width.
    for (int c : {at(0, 0), at(size - 1, 0), at(0, size - 1), at(size - 1, size - 1)})
      EXPECT_EQ(gdTrueColorGetAlpha(c), gdAlphaTransparent);
    int top = size, bottom = -1, left = size, right = -1;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (gdTrueColorGetAlpha(at(x, y)) != gdAlphaTransparent) {
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
    EXPECT_GE(bottom - top + 1, size * 9 / 10);
    EXPECT_GE(right - left + 1, size / 2);

    // Down the middle: the outline at the tube's top, glass above the
    // column, then red through the column into the bulb, and the outline
    // again under the bulb.
    const int mid = size / 2;
    int y = top;
    EXPECT_TRUE(Dark(at(mid, y))) << std::hex << at(mid, y);
    while (y < bottom && !Light(at(mid, y))) ++y;
    const int glass = y;
    while (y < bottom && !Red(at(mid, y))) ++y;
    const int red = y;
    while (y < bottom && Red(at(mid, y))) ++y;
    EXPECT_LT(glass, red);
    EXPECT_GE(red - glass, size / 8) << "the empty part of the tube";
    EXPECT_GE(y - red, size / 2) << "the column and the bulb";
    EXPECT_TRUE(Dark(at(mid, bottom)));
    // The bulb is wider than the tube.
    int tube = 0, bulb = 0;
    for (int x = 0; x < size; ++x) {
      tube += Red(at(x, (red + bottom) / 2 - size / 6));
      bulb += Red(at(x, bottom - size / 4));
    }
    EXPECT_GT(bulb, tube + size / 8);
    gdImageDestroy(icon);
  }
}

TEST(IconTest, DrawnAgainTheSameBytes) {
  const fs::path dir = fs::temp_directory_path() / ("kalorvik-icons-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const std::string size : {"16", "22", "24", "32", "48", "64", "128", "svg"}) {
    SCOPED_TRACE(size);
    const fs::path again = dir / "icon";
    const std::string command = std::string(KALORVIK_MAKE_ICON) + " " + size + " " + again.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path built = size == "svg" ? kIcons / "scalable" / "kalorvik.svg" : kIcons / size / "kalorvik.png";
    EXPECT_EQ(Bytes(again), Bytes(built));
  }
  fs::remove_all(dir);
}

}  // namespace
