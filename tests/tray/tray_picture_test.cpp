// The tray icon's picture read back as a person would: the background's
// colour, the glyphs left to right, each sampled on its 3 × 5 grid.
#include "tray_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kalorvik::tray {
namespace {

constexpr std::uint32_t kPaper = 0xFFFFF0F0, kScale = 0xFF404030;
constexpr std::uint32_t kPassiveMarker = 0xFF20F020, kBlack = 0xFF000000;
constexpr std::uint32_t kCriticalMarker = 0xFFF04040, kWhite = 0xFFFFFFFF;

struct LevelColours {
  Level level;
  std::uint32_t background, digits;
};
constexpr LevelColours kLevels[] = {
    {Level::kNormal, kPaper, kScale},
    {Level::kPassive, kPassiveMarker, kBlack},
    {Level::kCritical, kCriticalMarker, kWhite},
};

// What a reader takes each digit's 3 × 5 shape for.
constexpr const char* kDigitShapes[10] = {
    "####.##.##.####", ".#.##..#..#.###", "###..#####..###", "###..#.##..####", "#.##.####..#..#",
    "####..###..####", "####..####.####", "###..#..#.#..#.", "####.#####.####", "####.####..####",
};

struct Picture {
  int width, height;
  std::vector<std::uint32_t> pels;
  // Rows follow one another from the top: in a picture 16 wide, (2, 1) is element 18. There is no
  // bounds check, so callers keep to the picture.
  std::uint32_t At(int x, int y) const { return pels[static_cast<std::size_t>(y) * width + x]; }
};

struct Box {
  int left, top, right, bottom;  // inclusive
};

// The glyphs' boxes, left to right: runs of columns holding a pixel other
// than the background, each cropped to its rows.
std::vector<Box> GlyphBoxes(const Picture& p, std::uint32_t background) {
  // One empty column is enough to part two glyphs, and glyphs without a gap would merge into one
  // box. Tests can therefore count on boxes matching characters only if the drawing leaves gaps.
  std::vector<Box> boxes;
  bool inGlyph = false;
  for (int x = 0; x <= p.width; ++x) {
    // These start values mark an empty column: bottom stays -1 unless some pixel differs from the
    // background.
    int top = p.height, bottom = -1;
    for (int y = 0; x < p.width && y < p.height; ++y) {
      if (p.At(x, y) == background) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    if (bottom >= 0) {
      if (!inGlyph) boxes.push_back({x, top, x, bottom});
      Box& b = boxes.back();
      b.right = x;
      // Columns of a glyph can reach different rows, so the box grows to the highest and lowest
      // seen.
      b.top = std::min(b.top, top);
      b.bottom = std::max(b.bottom, bottom);
    }
    inGlyph = bottom >= 0;
  }
  return boxes;
}

// The text as read: digits from their shapes, a flat bar as "-" (short,
// next to digits) or as the dash (alone); '?' for anything else.
std::string Read(const Picture& p, std::uint32_t background) {
  const std::vector<Box> boxes = GlyphBoxes(p, background);
  // In a text with digits this is the digits' height, against which a minus shows up as shorter.
  int tallest = 0;
  for (const Box& b : boxes) tallest = std::max(tallest, b.bottom - b.top + 1);
  std::string text;
  for (const Box& b : boxes) {
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    bool solid = true;
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x) solid = solid && p.At(x, y) != background;
    // Alone, a filled box wider than high is the dash; beside others, one lower than the tallest
    // is a minus. In "-12" the bar is lower than the 1 and the 2, so it reads as "-". A filled box
    // that meets neither test goes on to the digit check.
    if (solid && (boxes.size() == 1 ? h < w : h < tallest)) {
      text += boxes.size() == 1 ? "\xE2\x80\x93" : "-";
      continue;
    }
    // A digit must be as tall as the tallest glyph and split evenly into 3 columns and 5 rows, so
    // one that is cut off or unevenly scaled reads as '?'.
    if (h != tallest || w % 3 != 0 || h % 5 != 0) {
      text += '?';
      continue;
    }
    std::string shape;
    // Samples one pixel near the middle of each cell. For a digit 6 wide and 10 high the columns
    // are read at offsets 1, 3 and 5 and the rows at 1, 3, 5, 7 and 9.
    for (int row = 0; row < 5; ++row)
      for (int column = 0; column < 3; ++column)
        shape += p.At(b.left + column * w / 3 + w / 6, b.top + row * h / 5 + h / 10) != background ? '#' : '.';
    const auto* found = std::find(std::begin(kDigitShapes), std::end(kDigitShapes), shape);
    // The place in the table is the digit, so the shape found at index 4 becomes '4'.
    text += found == std::end(kDigitShapes) ? '?' : static_cast<char>('0' + (found - std::begin(kDigitShapes)));
  }
  return text;
}

struct Size {
  int width, height;
};
// The tray sizes of the panels, and the oblong ones some trays give.
constexpr Size kSizes[] = {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64},
                           {48, 22}, {22, 48}, {24, 16}, {16, 24}, {30, 20}, {128, 96}};
const char* const kTexts[] = {"45", "7", "105", "-12", "-5", "100", "38"};

// Runs 3 levels by 12 sizes by 7 texts, 252 pictures; the trace names the combination that failed.
TEST(TrayPicture, EveryLevelAndSizeShowsTheWholeDigitsOnTheLevelsColourWithinAMargin) {
  for (const LevelColours& level : kLevels) {
    for (const Size& size : kSizes) {
      for (const char* text : kTexts) {
        SCOPED_TRACE(::testing::Message() << text << " at " << size.width << "x" << size.height << ", level "
                                          << static_cast<int>(level.level));
        const Picture p{size.width, size.height, DrawTrayPicture({text, level.level}, size.width, size.height)};
        ASSERT_EQ(p.pels.size(), static_cast<std::size_t>(size.width) * size.height);
        // Only the two exact colours may occur, so blended edge pixels would fail here.
        for (std::uint32_t pel : p.pels) ASSERT_TRUE(pel == level.background || pel == level.digits) << std::hex << pel;
        // Reading back the same text proves that no digit was cut, merged with its neighbour or
        // dropped.
        EXPECT_EQ(Read(p, level.background), text);
        // Background on every side: nothing touches an edge.
        for (int x = 0; x < p.width; ++x) {
          ASSERT_EQ(p.At(x, 0), level.background);
          ASSERT_EQ(p.At(x, p.height - 1), level.background);
        }
        for (int y = 0; y < p.height; ++y) {
          ASSERT_EQ(p.At(0, y), level.background);
          ASSERT_EQ(p.At(p.width - 1, y), level.background);
        }
      }
    }
  }
}

// Read in a panel: the digits fill a good part of the icon, even three of them.
TEST(TrayPicture, DigitsAreTallEnoughToReadAtSixteenAndTwentyTwoPixels) {
  struct Case {
    int side;
    const char* text;
    int minHeight, minWidth;
  };
  // The minimums follow from the 3 × 5 grid. "105" at 16 pixels needs 11 columns, three digits 3
  // wide and two gaps of 1, yet 10 rows, so its cells may be higher than wide. Doubling the width
  // as well would take at least 20 columns.
  const Case cases[] = {
      {16, "45", 10, 12}, {16, "105", 10, 11}, {16, "-12", 10, 11},
      {22, "45", 15, 12}, {22, "105", 15, 18}, {48, "105", 25, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " at " << c.side);
    const Picture p{c.side, c.side, DrawTrayPicture({c.text, Level::kNormal}, c.side, c.side)};
    const std::vector<Box> boxes = GlyphBoxes(p, kPaper);
    ASSERT_FALSE(boxes.empty());
    int top = c.side, bottom = 0;
    // Taken over all boxes, as a minus alone would give too small a height.
    for (const Box& b : boxes) top = std::min(top, b.top), bottom = std::max(bottom, b.bottom);
    EXPECT_GE(bottom - top + 1, c.minHeight);
    EXPECT_GE(boxes.back().right - boxes.front().left + 1, c.minWidth);
    // Centred, give or take a pixel.
    EXPECT_LE(std::abs(boxes.front().left - (c.side - 1 - boxes.back().right)), 1);
    // One pixel of difference is allowed because the spare rows can be odd: 15 rows in 22 leave 7,
    // split into 3 and 4.
    EXPECT_LE(std::abs(top - (c.side - 1 - bottom)), 1);
  }
}

// Empty text stands for no reading. Even with the passive or critical level set, the picture must
// keep the normal colours, so the level loop checks that the level is ignored.
TEST(TrayPicture, NoSensorIsADashOnTheNormalBackground) {
  for (const LevelColours& level : kLevels) {
    for (const Size& size : kSizes) {
      SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
      const Picture p{size.width, size.height, DrawTrayPicture({"", level.level}, size.width, size.height)};
      // The corner is checked by itself so that a wrong background is reported as such before the
      // dash is read.
      EXPECT_EQ(p.At(0, 0), kPaper);
      EXPECT_EQ(Read(p, kPaper), "\xE2\x80\x93");
      for (std::uint32_t pel : p.pels) ASSERT_TRUE(pel == kPaper || pel == kScale);
    }
  }
}

// A partly drawn "105" could be read as another number, so the icon must show the plain level
// colour instead. With a margin of one pixel on each side, 12 columns leave 10 for the 11 needed,
// and 6 rows leave 4 for the 5 needed.
TEST(TrayPicture, DigitsThatCannotFitWholeAreNotDrawnAtAll) {
  const Size sizes[] = {{1, 1}, {4, 4}, {12, 12}, {16, 6}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    const std::vector<std::uint32_t> pels = DrawTrayPicture({"105", Level::kCritical}, size.width, size.height);
    // The picture still has its full size; only the digits are missing.
    ASSERT_EQ(pels.size(), static_cast<std::size_t>(size.width) * size.height);
    for (std::uint32_t pel : pels) ASSERT_EQ(pel, kCriticalMarker);
  }
}

// An unusable size is answered with an empty vector, with zero, negative and too large values
// tried on either side.
TEST(TrayPicture, SizesOutOfRangeGiveNothing) {
  const Size sizes[] = {{0, 16}, {16, 0}, {-1, 16}, {16, -5}, {1025, 16}, {16, 1025}, {10000, 10000}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    EXPECT_TRUE(DrawTrayPicture({"45", Level::kNormal}, size.width, size.height).empty());
  }
  // The limit itself is allowed: 1024 is drawn, while 1025 above is refused.
  EXPECT_EQ(DrawTrayPicture({"45", Level::kNormal}, 1024, 1024).size(), 1024u * 1024u);
}

}  // namespace
}  // namespace kalorvik::tray
