#include "thermometer_drawing.h"

#include <gd.h>
#include <gdfonts.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "image_layout.h"
#include "pixel_check.h"
#include "scratch_directory.h"

namespace {

using kalorvik::testing::PixelCheck;

constexpr unsigned char kGuard = 0xA5;

// A buffer laid out as the window's image buffer, with guard bytes behind it.
struct Picture {
  int width, height;
  std::vector<unsigned char> bytes;

  Picture(int w, int h)
      : width(w), height(h), bytes((h + 3) * ImageRowPixels(w) * kImagePixelBytes + 4 + 256, kGuard) {}

  std::size_t Offset(int x, int y) const { return kImagePixelBytes * (y * ImageRowPixels(width) + x); }
  int At(int x, int y) const {
    const unsigned char* p = &bytes[Offset(x, y)];
    return gdTrueColor(p[2], p[1], p[0]);
  }
};

// Checks pixels of the whole area of `p`, which must outlive the check.
PixelCheck Check(const Picture& p) {
  return PixelCheck(p.width, p.height, [&p](int x, int y) { return static_cast<std::uint32_t>(p.At(x, y)); });
}

Picture Draw(double current, double critical, double passive, int width = 51, int height = 100) {
  Picture picture(width, height);
  EXPECT_EQ(DrawThermometer(picture.bytes.data(), width, height, current, critical, passive), 0);
  return picture;
}

const int kBackground = gdTrueColor(255, 240, 240);
const int kBorder = gdTrueColor(128, 128, 64);
const int kScale = gdTrueColor(64, 64, 48);
const int kMercury = gdTrueColor(255, 32, 32);
const int kPassive = gdTrueColorAlpha(32, 240, 32, 20);
const int kCritical = gdTrueColorAlpha(240, 64, 64, 20);

int Over(int below, int color) {
  return gdAlphaBlend(below, color);
}

TEST(DrawThermometer, FillsTheMercuryColumnUpToTheCurrentTemperature) {
  Picture p = Draw(39.5, 32, 30);
  PixelCheck check = Check(p);
  for (int x = 15; x <= 17; ++x) {
    for (int y = 6; y <= 68; ++y) ASSERT_TRUE(check.Is(x, y, kMercury));
    for (int y = 69; y < 100; ++y) ASSERT_TRUE(check.IsNot(x, y, kMercury));
  }
  // The frame along the edge, the background inside.
  for (int x = 0; x < 50; ++x) {
    EXPECT_TRUE(check.Is(x, 0, kBorder));
    EXPECT_TRUE(check.Is(x, 99, kBorder));
  }
  for (int y = 0; y < 100; ++y) {
    EXPECT_TRUE(check.Is(0, y, kBorder));
    EXPECT_TRUE(check.Is(49, y, kBorder));
  }
  EXPECT_TRUE(check.Is(3, 60, kBackground));
  EXPECT_TRUE(check.Is(44, 20, kBackground));
  // A tenth tick at 40 from column 5, the tube painted over its middle.
  EXPECT_TRUE(check.Is(5, 70, kScale));
  EXPECT_TRUE(check.Is(4, 70, kBackground));
  EXPECT_TRUE(check.IsNot(16, 70, kScale));
}

TEST(DrawThermometer, MarksTripPointsOnTheScaleOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double current, critical, passive;
    int criticalRow, passiveRow;
  };  // -1: no marker
  const Case cases[] = {
      {39.5, 32, 30, 38, 30},   {50, 105, 55, -1, 70},
      {39.5, 45, 25, 90, 10},  // exactly on the top and the bottom
      {39.5, nan, nan, -1, -1}, {39.5, 45.1, 24.9, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.current << "/" << c.critical << "/" << c.passive);
    Picture p = Draw(c.current, c.critical, c.passive);
    PixelCheck check = Check(p);
    for (int y = 1; y < 99; ++y) {
      // The markers' flat side lies in column 1, three rows either side.
      int expected = kBackground;
      if (c.passiveRow >= 0 && std::abs(y - c.passiveRow) <= 3) expected = Over(kBackground, kPassive);
      if (c.criticalRow >= 0 && std::abs(y - c.criticalRow) <= 3) expected = Over(kBackground, kCritical);
      ASSERT_TRUE(check.Is(1, y, expected));
    }
    // The tips reach column 7, over a tick or the background.
    for (auto [row, color] : {std::pair{c.passiveRow, kPassive}, std::pair{c.criticalRow, kCritical}}) {
      if (row < 0) continue;
      int tip = p.At(7, row);
      EXPECT_TRUE(tip == Over(kScale, color) || tip == Over(kBackground, color)) << "row " << row;
      EXPECT_TRUE(check.IsNot(8, row, tip));
    }
  }
}

TEST(DrawThermometer, DrawsTheCriticalMarkerOverThePassiveOne) {
  Picture p = Draw(0, 0, 0);
  PixelCheck check = Check(p);
  EXPECT_TRUE(check.Is(16, 50, kMercury));
  EXPECT_TRUE(check.IsNot(16, 51, kMercury));
  EXPECT_TRUE(check.Is(1, 50, Over(Over(kBackground, kPassive), kCritical)));
}

TEST(DrawThermometer, WritesOnlyTheAreaAndTheBytesTheLayoutLeavesForIt) {
  struct Case {
    int width, height;
  };
  const Case cases[] = {{51, 100}, {64, 100}, {64, 110}, {33, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    Picture p = Draw(39.5, 32, 30, c.width, c.height);
    PixelCheck check = Check(p);
    const int rowLength = static_cast<int>(ImageRowPixels(c.width));
    // Bytes the copy may touch: the area's pixels and one byte behind each row.
    std::vector<bool> written(p.bytes.size(), false);
    for (int y = 0; y < c.height; ++y) {
      for (std::size_t b = p.Offset(0, y); b <= p.Offset(c.width - 1, y) + 3; ++b) written[b] = true;
    }
    for (std::size_t b = 0; b < p.bytes.size(); ++b) {
      if (!written[b]) {
        ASSERT_EQ(p.bytes[b], kGuard) << "byte " << b;
      }
    }
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        if (x >= 50 || y >= 100) {
          ASSERT_TRUE(check.Is(x, y, 0));  // beyond the picture
        }
      }
      // The alpha byte behind the last pixel: on the row's slack, or on
      // the next row's first byte, which that row's copy rewrites.
      std::size_t behind = p.Offset(c.width - 1, y) + 3;
      if (c.width < rowLength || y == c.height - 1) {
        EXPECT_EQ(p.bytes[behind], 0);
      }
    }
    if (c.width == rowLength && c.height >= 2) {
      EXPECT_TRUE(check.Is(0, 1, kBorder));
    }
  }
}

TEST(DrawThermometer, WritesNothingForAnEmptyArea) {
  Picture p(32, 10);
  EXPECT_EQ(DrawThermometer(p.bytes.data(), 0, 10, 40, 50, 60), 0);
  EXPECT_EQ(DrawThermometer(p.bytes.data(), 10, 0, 40, 50, 60), 0);
  for (unsigned char b : p.bytes) ASSERT_EQ(b, kGuard);
}

// Where the font's glyphs for `text` put ink when drawn to read upright with
// row 0 at the bottom, centred on `row`, from column `x`.
std::vector<std::pair<int, int>> UprightInk(const char* text, int x, int row) {
  gdFontPtr font = gdFontGetSmall();
  std::vector<std::pair<int, int>> ink;
  int top = row - font->h / 2 + font->h - 1;
  for (int k = 0; text[k] != '\0'; ++k) {
    const char* glyph = font->data + (text[k] - font->offset) * font->w * font->h;
    for (int fy = 0; fy < font->h; ++fy) {
      for (int fx = 0; fx < font->w; ++fx) {
        if (glyph[fy * font->w + fx]) ink.emplace_back(x + k * font->w + fx, top - fy);
      }
    }
  }
  return ink;
}

TEST(DrawThermometer, LabelsRoundHalvesAwayFromZeroAndReadUpright) {
  // Current 104: a 0.5 step, the fifth tick 92.5 at row 30 labelled from column 27.
  Picture p = Draw(104, 105, 80);
  PixelCheck check = Check(p);
  gdFontPtr font = gdFontGetSmall();
  auto inkOf93 = UprightInk("93", 27, 30);
  ASSERT_NE(inkOf93, UprightInk("92", 27, 30));
  std::vector<bool> inked(50 * 100, false);
  for (auto [x, y] : inkOf93) inked[y * 50 + x] = true;
  for (int y = 30 - font->h / 2; y < 30 - font->h / 2 + font->h; ++y) {
    for (int x = 27; x < 27 + 2 * font->w; ++x) {
      ASSERT_TRUE(check.Is(x, y, inked[y * 50 + x] ? kScale : kBackground));
    }
  }
}

TEST(DrawThermometer, DrawsAPictureForAnyTemperature) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {
      nan, inf, -inf, 1e300, -1e300, 110, 1e-300, -274, 4294967295 / 10.0 - 273.2, -2147483648 / 10.0 - 273.2};
  for (double current : values) {
    for (double trip : values) {
      SCOPED_TRACE(::testing::Message() << current << " with trip points " << trip);
      Picture p = Draw(current, trip, trip);
      PixelCheck check = Check(p);
      ASSERT_TRUE(check.Is(0, 0, kBorder));
      ASSERT_TRUE(check.Is(49, 99, kBorder));
    }
  }
  // Hot beyond the scale: the column runs to the picture's last row.
  for (double current : {104.0, 110.0, 1e300, inf}) {
    SCOPED_TRACE(::testing::Message() << current);
    Picture p = Draw(current, 0, 0);
    EXPECT_TRUE(Check(p).Is(16, 99, kMercury));
  }
  // Unknown: the bulb only.
  Picture unknown = Draw(nan, 0, 0);
  Picture cold = Draw(-inf, 0, 0);
  PixelCheck check = Check(unknown);
  EXPECT_TRUE(check.Is(16, 20, cold.At(16, 20)));
  EXPECT_TRUE(check.IsNot(16, 20, kMercury));
}

// Runs each test in a fresh, empty directory.
class ThermometerFile : public ::testing::Test {
 protected:
  void SetUp() override { scratch_.Enter(); }

  static gdImagePtr ReadBack() {
    std::FILE* file = std::fopen("gradusnik.png", "rb");
    if (file == nullptr) return nullptr;
    gdImagePtr image = gdImageCreateFromPng(file);
    std::fclose(file);
    return image;
  }
  // The palette conversion may move a colour slightly.
  static bool IsMercury(gdImagePtr image, int x, int y) {
    int c = gdImageGetPixel(image, x, y);
    return std::abs(gdImageRed(image, c) - 255) <= 8 && std::abs(gdImageGreen(image, c) - 32) <= 8 &&
           std::abs(gdImageBlue(image, c) - 32) <= 8;
  }

  kalorvik::testing::ScratchDirectory scratch_{"kalorvik-diagram"};
};

TEST_F(ThermometerFile, WritesAPalettePngWhenGivenNoBuffer) {
  {
    std::FILE* old = std::fopen("gradusnik.png", "wb");
    std::fputs("not a picture", old);
    std::fclose(old);
  }
  ASSERT_EQ(DrawThermometer(nullptr, 51, 100, 39.5, 32, 30), 0);
  gdImagePtr image = ReadBack();
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(gdImageTrueColor(image));
  EXPECT_EQ(gdImageSX(image), 50);
  EXPECT_EQ(gdImageSY(image), 100);
  EXPECT_TRUE(IsMercury(image, 16, 6));  // the bulb, in the file's first rows
  EXPECT_FALSE(IsMercury(image, 16, 93));
  EXPECT_TRUE(IsMercury(image, 16, 60));
  EXPECT_FALSE(IsMercury(image, 16, 80));
  gdImageDestroy(image);

  // The next call replaces the file: a column now ending at row 50.
  ASSERT_EQ(DrawThermometer(nullptr, 51, 100, 0, 0, 0), 0);
  image = ReadBack();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(IsMercury(image, 16, 50));
  EXPECT_FALSE(IsMercury(image, 16, 60));
  gdImageDestroy(image);
}

TEST_F(ThermometerFile, WritesNoFileWhenItCannotBeOpened) {
  std::filesystem::create_directory("gradusnik.png");
  EXPECT_EQ(DrawThermometer(nullptr, 51, 100, 39.5, 32, 30), 0);
  EXPECT_TRUE(std::filesystem::is_directory("gradusnik.png"));
  EXPECT_TRUE(std::filesystem::is_empty("gradusnik.png"));
}

}  // namespace
