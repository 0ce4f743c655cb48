// kalorvik-plot run as a user runs it, over small logs written by the test,
// its picture read back with libgd. Where a line must be is computed from
// the plot area the manual page gives: columns 60 to 779 for [start, end),
// rows 20 to 260, the scale from row 252 (its low end) up to 28 (its high
// end).
#include <gd.h>
#include <gdfonts.h>
#include <gdfontt.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::Child;

constexpr int kCurrent = 0x2040C0, kCritical = 0xF04040, kPassive = 0x20C020, kActive = 0xE09000;
// The current temperature's mean, where a column holds more than one line.
constexpr int kCurrentMean = 0x102060;
constexpr int kLeft = 60, kRight = 779, kTop = 20, kBottom = 260;
constexpr int kScaleTop = 28, kScaleBottom = 252;
const int kSeriesColors[] = {kCurrent, kCritical, kPassive, kActive};

int Column(long long t, long long start, long long end) {
  return kLeft + static_cast<int>((t - start) * 720 / (end - start));
}
int Row(double v, double low, double high) {
  return kScaleBottom - static_cast<int>(std::floor((v - low) * 224 / (high - low) + 0.5));
}

// A log line in the program's format at wall-clock time `t` read as UTC.
std::string Line(long long t, double current, double critical = 100, double passive = 85, double active = 0) {
  const std::time_t time = t;
  std::tm tm{};
  gmtime_r(&time, &tm);
  char stamp[32], line[128];
  std::strftime(stamp, sizeof stamp, "%d.%m.%Y %T", &tm);
  std::snprintf(line, sizeof line, "%.1f %.1f %.1f %.1f %s\r\n", current, critical, passive, active, stamp);
  return line;
}

// 1 December 2026, 12:00:00 UTC.
constexpr long long kNoon = 1796126400;

// Lines a second apart from kNoon + from to kNoon + to - 1 at `current`.
std::string Seconds(int from, int to, double current, double critical = 100, double passive = 85) {
  std::string log;
  for (int i = from; i < to; ++i) log += Line(kNoon + i, current, critical, passive);
  return log;
}

struct Picture {
  std::unique_ptr<gdImage, void (*)(gdImagePtr)> image{nullptr, gdImageDestroy};
  int At(int x, int y) const { return gdImageGetTrueColorPixel(image.get(), x, y) & 0xFFFFFF; }
  // Whether any pixel of column x in the plot area, rows top to bottom, is `color`.
  bool ColumnHas(int x, int color, int top = kTop, int bottom = kBottom) const {
    for (int y = top; y <= bottom; ++y)
      if (At(x, y) == color) return true;
    return false;
  }
};

// Where `text` in libgd's `font` is drawn with its top in rows top to
// bottom, anywhere across the picture: its pixels set where the font sets
// them and white around them, within the text's box. The left column, or -1.
int FindText(const Picture& picture, const std::string& text, gdFontPtr font, int top, int bottom) {
  const int width = static_cast<int>(text.size()) * font->w, height = font->h;
  std::unique_ptr<gdImage, void (*)(gdImagePtr)> drawn(gdImageCreateTrueColor(width, height), gdImageDestroy);
  gdImageFilledRectangle(drawn.get(), 0, 0, width - 1, height - 1, 0xFFFFFF);
  gdImageString(drawn.get(), font, 0, 0, reinterpret_cast<unsigned char*>(const_cast<char*>(text.c_str())), 0x000000);
  std::vector<std::pair<int, int>> on, off;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ((gdImageGetTrueColorPixel(drawn.get(), x, y) & 0xFFFFFF) == 0 ? on : off).emplace_back(x, y);
  for (int y0 = top; y0 <= bottom && y0 + height <= 300; ++y0)
    for (int x0 = 0; x0 + width <= 800; ++x0) {
      bool match = true;
      for (auto [x, y] : on)
        if (!(match = picture.At(x0 + x, y0 + y) != 0xFFFFFF)) break;
      for (std::size_t i = 0; match && i < off.size(); ++i)
        match = picture.At(x0 + off[i].first, y0 + off[i].second) == 0xFFFFFF;
      if (match) return x0;
    }
  return -1;
}
bool HasText(const Picture& picture, const std::string& text, gdFontPtr font, int top, int bottom) {
  return FindText(picture, text, font, top, bottom) >= 0;
}

struct Result {
  int status = -1;
  std::string err;
  std::optional<Picture> picture;
};

class PlotTest : public ::testing::Test {
 protected:
  fs::path Dir() const { return scratch_.Path(); }

  void WriteLog(const std::string& content, const std::string& name = "kalor.log") {
    std::ofstream(Dir() / name, std::ios::binary) << content;
  }

  // Runs kalorvik-plot in the scratch directory with TZ=`tz`.
  Result Run(const std::vector<std::string>& args, const std::string& tz = "UTC",
             const std::function<void()>& beforeExec = {}, const fs::path& out = {}) {
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (const std::string& e : kalorvik::testing::Environment({}))
      if (e.rfind("TZ=", 0) != 0) env.push_back(e);
    env.push_back("TZ=" + tz);
    Result result;
    {
      Child child(argv, env, Dir(), out.empty() ? Dir() / "stdout.txt" : out, Dir() / "stderr.txt", -1, beforeExec);
      const std::optional<int> status = child.WaitEnded();
      EXPECT_TRUE(status.has_value()) << "kalorvik-plot did not end";
      if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
    }
    result.err = kalorvik::testing::ReadFile(Dir() / "stderr.txt");
    fs::remove(Dir() / "stderr.txt");
    if (std::FILE* f = std::fopen((Dir() / "kalor.png").c_str(), "rb")) {
      Picture p;
      p.image.reset(gdImageCreateFromPng(f));
      std::fclose(f);
      if (p.image) result.picture = std::move(p);
    }
    return result;
  }

  // The files in the scratch directory but for the test's own output files.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir()))
      if (e.path().filename() != "stdout.txt") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  kalorvik::testing::ScratchDirectory scratch_{"kalorvik-plot"};
  std::string program_ = KALORVIK_PLOT;
};

// A known log: its lines and trip lines at the rows the plot area gives,
// the scale from 40 (45 rounded down) to 100 (the critical trip), the active
// trip (0.0) not drawn at all.
TEST_F(PlotTest, LinesSitAtTheDocumentedRows) {
  // Half an hour at 45.0, then half an hour at 55.0; --hours 1 spans exactly it.
  WriteLog(Seconds(0, 1800, 45) + Seconds(1800, 3600, 55));
  const Result r = Run({"--hours", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.picture);
  const Picture& p = *r.picture;
  EXPECT_EQ(gdImageSX(p.image.get()), 800);
  EXPECT_EQ(gdImageSY(p.image.get()), 300);
  const long long start = kNoon, end = kNoon + 3600;
  struct Expected {
    long long t;
    int color;
    double value;
  };
  // Five lines a column: the current temperature's mean lies over its
  // band, here one pixel.
  const Expected expected[] = {
      {kNoon, kCurrentMean, 45},        {kNoon + 900, kCurrentMean, 45},  {kNoon + 1790, kCurrentMean, 45},
      {kNoon + 1805, kCurrentMean, 55}, {kNoon + 3599, kCurrentMean, 55}, {kNoon, kCritical, 100},
      {kNoon + 2000, kCritical, 100},   {kNoon + 3599, kCritical, 100},   {kNoon, kPassive, 85},
      {kNoon + 1800, kPassive, 85},     {kNoon + 3599, kPassive, 85},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.t - kNoon);
    const int x = Column(e.t, start, end), y = Row(e.value, 40, 100);
    EXPECT_EQ(p.At(x, y), e.color) << "at " << x << ", " << y;
    // One pixel thick.
    EXPECT_NE(p.At(x, y - 1), e.color);
    EXPECT_NE(p.At(x, y + 1), e.color);
  }
  EXPECT_EQ(Row(100, 40, 100), kScaleTop);
  EXPECT_EQ(Column(end - 1, start, end), kRight);
  for (int x = kLeft; x <= kRight; ++x) ASSERT_FALSE(p.ColumnHas(x, kActive)) << "an active line at column " << x;
}

// --hours takes the span up to the last line, and the scale comes from the
// values inside it; --all takes everything.
TEST_F(PlotTest, SpanAndScale) {
  // An hour at 25.0 (and no trip points), then an hour at -3.5.
  WriteLog(Seconds(0, 3600, 25, 0, 0) + Seconds(3600, 7200, -3.5, 0, 0));
  Result r = Run({"--hours", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  const int y = Row(-3.5, -10, 0);
  for (int x = kLeft; x <= kRight; x += 7) EXPECT_EQ(r.picture->At(x, y), kCurrentMean) << x;
  for (int x = kLeft; x <= kRight; ++x) ASSERT_FALSE(r.picture->ColumnHas(x, kCritical)) << x;

  r = Run({"--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  const long long start = kNoon, end = kNoon + 7200;
  EXPECT_EQ(r.picture->At(Column(kNoon + 100, start, end), Row(25, -10, 30)), kCurrentMean);
  EXPECT_EQ(r.picture->At(Column(kNoon + 7000, start, end), Row(-3.5, -10, 30)), kCurrentMean);
}

// The widest values a line can hold (309 digits, the largest doubles) still
// give a scale, from the lowest to the highest.
TEST_F(PlotTest, ExtremeValues) {
  const std::string most = "17976931348623157" + std::string(292, '0') + ".0";
  std::string log;
  for (int i = 0; i < 60; ++i) log += (i < 30 ? "-" : "") + most + " 0.0 0.0 0.0 " + Line(kNoon + i, 0).substr(19);
  WriteLog(log);
  const Result r = Run({"--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.picture);
  EXPECT_EQ(r.picture->At(Column(kNoon + 10, kNoon, kNoon + 60), kScaleBottom), kCurrent);
  EXPECT_EQ(r.picture->At(Column(kNoon + 50, kNoon, kNoon + 60), kScaleTop), kCurrent);
}

// The scale's ends lie inside the area: the critical line on the scale's
// top, the lowest reading on its bottom and a highest reading alone after a
// gap all keep off the frame, the four rows next to it free of any line.
TEST_F(PlotTest, NothingLiesAgainstTheFrame) {
  struct Case {
    const char* name;
    double alone;  // a reading a minute after ten minutes at 40.0
    double high;   // the scale's top
    int color;     // what lies on the scale's top
    long long t;   // and where
  };
  const Case cases[] = {
      {"the critical line on top", 90, 100, kCritical, kNoon + 300},
      {"a reading alone on top", 110, 110, kCurrent, kNoon + 660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLog(Seconds(0, 600, 40) + Line(kNoon + 660, c.alone));
    const Result r = Run({"--all"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.picture);
    const Picture& p = *r.picture;
    const long long start = kNoon, end = kNoon + 661;
    EXPECT_EQ(p.At(Column(c.t, start, end), Row(c.high, 40, c.high)), c.color);
    EXPECT_EQ(p.At(Column(kNoon + 300, start, end), Row(40, 40, c.high)), kCurrent);
    EXPECT_GE(Row(c.high, 40, c.high), kTop + 4);
    EXPECT_LE(Row(40, 40, c.high), kBottom - 4);
    for (int x = kLeft; x <= kRight; ++x)
      for (int y : {kTop, kTop + 1, kTop + 2, kTop + 3, kBottom - 3, kBottom - 2, kBottom - 1, kBottom})
        for (int color : kSeriesColors)
          ASSERT_NE(p.At(x, y), color) << "a line against the frame at " << x << ", " << y;
  }
}

// A gap of more than 3 s breaks the line; one of 3 s does not. Three
// minutes over the whole area: 4 columns a second.
TEST_F(PlotTest, GapsBreakTheLine) {
  std::string log;
  for (int i = 0; i < 180; ++i)
    if (!(i > 50 && i < 53) && !(i > 100 && i < 104)) log += Line(kNoon + i, 45);
  WriteLog(log);
  const Result r = Run({"--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  const long long start = kNoon, end = kNoon + 180;
  // 50 s to 53 s: joined.
  for (int x = Column(kNoon + 50, start, end); x <= Column(kNoon + 53, start, end); ++x)
    EXPECT_TRUE(r.picture->ColumnHas(x, kCurrent)) << "a break at column " << x;
  // 100 s to 104 s: a break, no line across it.
  EXPECT_TRUE(r.picture->ColumnHas(Column(kNoon + 100, start, end), kCurrent));
  for (int x = Column(kNoon + 100, start, end) + 1; x < Column(kNoon + 104, start, end); ++x)
    EXPECT_FALSE(r.picture->ColumnHas(x, kCurrent)) << "a line across the gap at column " << x;
  EXPECT_TRUE(r.picture->ColumnHas(Column(kNoon + 104, start, end), kCurrent));
}

// A reading with a gap on either side is a dot: a square of at least 2 x 2
// pixels of its colour around its place, also at the area's first and last
// column.
TEST_F(PlotTest, AReadingAloneIsADot) {
  struct Alone {
    long long t;
    double current;
  };
  const Alone alone[] = {{0, 50}, {150, 60}, {299, 70}};
  WriteLog(Line(kNoon, 50) + Seconds(10, 100, 45) + Line(kNoon + 150, 60) + Seconds(200, 290, 45) +
           Line(kNoon + 299, 70));
  const Result r = Run({"--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  const Picture& p = *r.picture;
  for (const Alone& a : alone) {
    SCOPED_TRACE(a.t);
    const int x = Column(kNoon + a.t, kNoon, kNoon + 300), y = Row(a.current, 40, 100);
    bool square = false;
    for (int dx : {-1, 0})
      for (int dy : {-1, 0})
        square = square || (p.At(x + dx, y + dy) == kCurrent && p.At(x + dx + 1, y + dy) == kCurrent &&
                            p.At(x + dx, y + dy + 1) == kCurrent && p.At(x + dx + 1, y + dy + 1) == kCurrent);
    EXPECT_TRUE(square) << "no 2 x 2 dot at " << x << ", " << y;
    // Its trip points are dots as well.
    EXPECT_EQ(p.At(x, Row(100, 40, 100)), kCritical);
    EXPECT_EQ(p.At(x, Row(85, 40, 100)), kPassive);
  }
  // Inside the frame.
  for (int y = kTop; y <= kBottom; ++y) {
    EXPECT_EQ(p.At(kLeft - 1, y), 0x000000) << y;
    EXPECT_EQ(p.At(kRight + 1, y), 0x000000) << y;
  }
}

// Where a column holds many lines, their range stays a band and their mean
// is drawn over it in the darker shade; where it holds one, no mean.
TEST_F(PlotTest, AColumnOfManyLinesShowsItsMean) {
  // An hour, five lines a column: four at 40.0 and one at 60.0, mean 44.0.
  std::string log;
  for (int i = 0; i < 3600; ++i) log += Line(kNoon + i, i % 5 == 4 ? 60 : 40);
  WriteLog(log);
  Result r = Run({"--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  for (int x = kLeft + 1; x <= kRight; x += 13) {
    SCOPED_TRACE(x);
    EXPECT_EQ(r.picture->At(x, Row(44, 40, 100)), kCurrentMean);
    EXPECT_EQ(r.picture->At(x, Row(40, 40, 100)), kCurrent);
    EXPECT_EQ(r.picture->At(x, Row(60, 40, 100)), kCurrent);
    EXPECT_EQ(r.picture->At(x, Row(50, 40, 100)), kCurrent);
    // The mean is a line: one pixel thick.
    EXPECT_FALSE(r.picture->ColumnHas(x, kCurrentMean, kTop, Row(44, 40, 100) - 1));
    EXPECT_FALSE(r.picture->ColumnHas(x, kCurrentMean, Row(44, 40, 100) + 1, kBottom));
  }

  // Two minutes over the 720 columns: one line a column at most.
  WriteLog(Seconds(0, 120, 45));
  r = Run({"--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  for (int x = kLeft; x <= kRight; ++x) ASSERT_FALSE(r.picture->ColumnHas(x, kCurrentMean)) << x;
  EXPECT_EQ(r.picture->At(Column(kNoon + 60, kNoon, kNoon + 120), Row(45, 40, 100)), kCurrent);
}

// The legend names the series drawn, and only those: a trip point that is
// 0.0 throughout has neither its name nor its colour in the picture.
TEST_F(PlotTest, TheLegendNamesWhatIsDrawn) {
  struct Case {
    const char* name;
    double passive, active;
    std::vector<std::string> named, unnamed;
  };
  const Case cases[] = {
      {"all four", 85, 70, {"current", "critical", "passive", "active"}, {}},
      {"no active", 85, 0, {"current", "critical", "passive"}, {"active"}},
      {"no passive, no active", 0, 0, {"current", "critical"}, {"passive", "active"}},
  };
  const std::pair<std::string, int> colors[] = {
      {"current", kCurrent}, {"critical", kCritical}, {"passive", kPassive}, {"active", kActive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    for (int i = 0; i < 600; ++i) log += Line(kNoon + i, 45, 100, c.passive, c.active);
    WriteLog(log);
    const Result r = Run({"--all"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.picture);
    const Picture& p = *r.picture;
    for (const std::string& name : c.named) EXPECT_TRUE(HasText(p, name, gdFontGetSmall(), 0, 6)) << name;
    for (const std::string& name : c.unnamed) EXPECT_FALSE(HasText(p, name, gdFontGetSmall(), 0, 6)) << name;
    for (const auto& [name, color] : colors) {
      bool seen = false;
      for (int y = 0; y < 300 && !seen; ++y)
        for (int x = 0; x < 800 && !seen; ++x) seen = p.At(x, y) == color;
      const bool named = std::find(c.named.begin(), c.named.end(), name) != c.named.end();
      EXPECT_EQ(seen, named) << name;
    }
  }
}

// The title, in libgd's tiny font beside the legend: the log's name as
// given and the current temperature's lowest, mean and highest value, in
// whole degrees rounded half away from zero as the window's title is; then
// the first and last time drawn and the zone they were read in.
TEST_F(PlotTest, TheTitleSaysWhatIsDrawn) {
  struct Case {
    const char* name;
    std::string log;  // the log's name
    const char* tz;
    std::string lines;
    std::string top, bottom;  // the title's lines, in the font's ISO 8859-2
  };
  std::string halves;  // 40.5 and 60.5 in turn: 41, 51 and 61 rounded
  for (int i = 0; i < 600; ++i) halves += Line(kNoon + i, i % 2 == 0 ? 40.5 : 60.5);
  std::string spring;  // a minute either side of the change to summer time
  for (const char* minute : {"01:59", "03:00"})
    for (int s = 0; s < 60; ++s) {
      char line[80];
      std::snprintf(line, sizeof line, "45.0 100.0 85.0 0.0 29.03.2026 %s:%02d\r\n", minute, s);
      spring += line;
    }
  const std::string steady =
      " current: min 45, mean 45, max 45 \xB0"
      "C";
  const Case cases[] = {
      {"halves", "kalor.log", "UTC", halves,
       "kalor.log   current: min 41, mean 51, max 61 \xB0"
       "C",
       "01.12.2026 12:00:00 - 12:09:59 UTC"},
      {"over midnight", "new year.log", "UTC", Line(1798761599, 45) + Line(1798761600, 45), "new year.log  " + steady,
       "31.12.2026 23:59:59 - 01.01.2027 00:00:00 UTC"},
      {"a change of summer time", "spring.log", "Europe/Berlin", spring, "spring.log  " + steady,
       "29.03.2026 01:59:00 - 03:00:59 CET/CEST"},
      {"letters of ISO 8859-2", "teplota-\u017Elu\u0165ou\u010Dk\u00FD.log", "UTC", Seconds(0, 60, 45),
       "teplota-\xBElu\xBBou\xE8k\xFD.log  " + steady, "01.12.2026 12:00:00 - 12:00:59 UTC"},
      {"other characters and bytes", "\u65E5\x1b\xff.log", "UTC", Seconds(0, 60, 45), "???.log  " + steady,
       "01.12.2026 12:00:00 - 12:00:59 UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.tz) != "UTC" && !fs::exists(std::string("/usr/share/zoneinfo/") + c.tz)) continue;
    WriteLog(c.lines, c.log);
    const Result r = Run({"--all", c.log}, c.tz);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.picture);
    // From the area's left end, one line under the other, in rows 0 to 19.
    EXPECT_EQ(FindText(*r.picture, c.top, gdFontGetTiny(), 0, 19 - 8 - 8), kLeft) << c.top;
    EXPECT_EQ(FindText(*r.picture, c.bottom, gdFontGetTiny(), 9, 19 - 8), kLeft) << c.bottom;
    fs::remove(Dir() / c.log);
  }
}

// A long name is cut at its front, whole folders left out, so that the
// title stays clear of the legend; the cut is marked with an ellipsis.
TEST_F(PlotTest, ALongNameIsCutToFit) {
  const std::string folders = "a-long-folder-for-the-log-of-a-laptop/another-folder-with-a-long-name/and-a-third-one";
  fs::create_directories(Dir() / folders);
  WriteLog(Seconds(0, 600, 45, 100, 85), folders + "/kalor.log");
  const Result r = Run({"--all", folders + "/kalor.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  const Picture& p = *r.picture;
  // The first folder left out, the ellipsis in its place.
  const std::string kept =
      "/another-folder-with-a-long-name/and-a-third-one/kalor.log   current: min 45, mean 45, max 45 \xB0"
      "C";
  const int x = FindText(p, kept, gdFontGetTiny(), 0, 3);
  ASSERT_EQ(x, kLeft + 5) << "not in the title: " << kept;
  // Three dots before it, at the foot of the letters, and nothing else in
  // the top line's rows.
  int dots = 0;
  for (int dx = 1; dx <= 5; ++dx)
    for (int y = 0; y <= 8; ++y) dots += p.At(x - dx, y) != 0xFFFFFF;
  EXPECT_EQ(dots, 3);
  // Then nothing up to the legend's first swatch.
  int swatch = kLeft;
  while (swatch < kRight && p.At(swatch, 9) != kCurrent) ++swatch;
  ASSERT_LT(swatch, kRight) << "no legend";
  EXPECT_LT(x + static_cast<int>(kept.size()) * 5, swatch);
  for (int y = 0; y < 19; ++y)
    for (int column = x + static_cast<int>(kept.size()) * 5; column < swatch; ++column)
      ASSERT_EQ(p.At(column, y), 0xFFFFFF) << column << ", " << y;
  EXPECT_TRUE(HasText(p, "current", gdFontGetSmall(), 0, 6));
}

// A clock set back (or a second program writing the same log): the line
// breaks where the time goes back, and nothing is drawn backwards.
TEST_F(PlotTest, ClockGoingBackBreaksTheLine) {
  // 0 to 99 s at 45.0, then the clock back to 50 s, on to 149 s at 55.0.
  WriteLog(Seconds(0, 100, 45) + Seconds(50, 150, 55));
  const Result r = Run({"--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.picture);
  const long long start = kNoon, end = kNoon + 150;
  const Picture& p = *r.picture;
  const int low = Row(45, 40, 100), high = Row(55, 40, 100);
  EXPECT_EQ(p.At(Column(kNoon + 70, start, end), low), kCurrent);
  EXPECT_EQ(p.At(Column(kNoon + 70, start, end), high), kCurrent);
  // Between the two levels, over the columns where both runs lie, nothing:
  // a line from the end of the first back to the start of the second
  // would cross there.
  for (int x = Column(kNoon + 50, start, end); x <= Column(kNoon + 99, start, end); ++x)
    EXPECT_FALSE(p.ColumnHas(x, kCurrent, high + 1, low - 1)) << "a line drawn backwards at column " << x;
}

// Summer time in Berlin: the stamps are local, so the hour the clock skips
// in spring and the hour it repeats in autumn are no gap and no jump back.
TEST_F(PlotTest, ChangeOfSummerTimeIsNoBreak) {
  if (!fs::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no tzdata for Europe/Berlin";
  struct Case {
    const char* name;
    const char* before;  // a minute of stamps before the change, hh:mm
    const char* after;   // and the minute after it
    const char* date;
  };
  const Case cases[] = {
      {"spring", "01:59", "03:00", "29.03.2026"},
      {"autumn", "02:59", "02:00", "25.10.2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    for (const char* minute : {c.before, c.after})
      for (int s = 0; s < 60; ++s) {
        char line[80];
        std::snprintf(line, sizeof line, "45.0 100.0 85.0 0.0 %s %s:%02d\r\n", c.date, minute, s);
        log += line;
      }
    WriteLog(log);
    const Result r = Run({"--all"}, "Europe/Berlin");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.picture);
    // Two minutes of real time over the whole area, the line unbroken.
    const int y = Row(45, 40, 100);
    // The last line is at 119 s.
    ASSERT_EQ(Column(119, 0, 120), 774);
    for (int x = kLeft; x <= 774; ++x) ASSERT_EQ(r.picture->At(x, y), kCurrent) << "a break at column " << x;
  }
}

// Lines that are not whole log lines are skipped and counted on one line of
// standard error; a final Ctrl-Z and CR LF are what the program writes.
TEST_F(PlotTest, SkipsAndCountsWhatIsNotAWholeLine) {
  struct Case {
    const char* name;
    std::string log;
    int seconds;  // from the first whole line to after the last
    std::string err;
  };
  const std::string head = Seconds(0, 10, 45);
  const Case cases[] = {
      {"whole", head, 10, ""},
      {"final Ctrl-Z", head + "\x1a", 10, ""},
      {"torn last line", head + "45.0 100.0 8", 10,
       "skipped 1 line that is not a whole log line (the first is line 11: wrong passive)"},
      {"torn and foreign lines",
       head + "45.0 100.0\r\nThermal zone \"THM0\"\r\n45.0 100.0 85.0 x 01.12.2026 12:00:10\r\n" + Seconds(11, 20, 45) +
           "45.0 100.0 85.0 0.0 01.12.2026 12:00:20\n",
       20, "skipped 4 lines that are not whole log lines (the first is line 11: wrong passive)"},
      {"a very long line", head + std::string(10 << 20, '7') + "\r\n" + Seconds(10, 20, 45), 20,
       "skipped 1 line that is not a whole log line (the first is line 11: wrong current)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLog(c.log);
    const Result r = Run({"--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err.empty() ? "" : "kalorvik-plot: " + c.err + "\n");
    ASSERT_TRUE(r.picture);
    EXPECT_EQ(r.picture->At(Column(kNoon + 5, kNoon, kNoon + c.seconds), Row(45, 40, 100)), kCurrent);
  }
}

// Failures: status 1 and one line on standard error naming the file, and
// no picture.
TEST_F(PlotTest, FailsWithoutAPicture) {
  struct Case {
    const char* name;
    const char* log;  // the log's content, nullptr for none
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"missing", nullptr, {}, "cannot read 'kalor.log': No such file or directory"},
      {"missing, named with escapes",
       nullptr,
       {"no\x1b[2Jlog"},
       R"(cannot read 'no\x1B[2Jlog': No such file or directory)"},
      {"a directory", nullptr, {"."}, "cannot read '.': is a directory"},
      {"empty", "", {}, "'kalor.log' is empty: nothing to plot"},
      {"no whole line", "garbage\r\n45.0 100.0", {}, "'kalor.log' has no whole log line: nothing to plot"},
      {"only a Ctrl-Z", "\x1a", {}, "'kalor.log' has no whole log line: nothing to plot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Dir() / "kalor.log");
    if (c.log != nullptr) WriteLog(c.log);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalorvik-plot: " + c.err + "\n");
    EXPECT_FALSE(fs::exists(Dir() / "kalor.png"));
  }
}

// An output that cannot be written: status 1, and neither a partial picture
// nor the temporary file is left; a picture already there stays as it was.
TEST_F(PlotTest, UnwritableOutputLeavesNothing) {
  WriteLog(Seconds(0, 600, 45));
  Result r = Run({"-o", "no/such/folder/kalor.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalorvik-plot: cannot write 'no/such/folder/kalor.png': No such file or directory\n");

  fs::create_directory(Dir() / "taken");
  r = Run({"-o", "taken"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalorvik-plot: cannot write 'taken': is a directory\n");
  // A device is not replaced by a picture.
  r = Run({"-o", "/dev/null"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalorvik-plot: cannot write '/dev/null': is not a regular file\n");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"kalor.log", "taken"}));

  // A file size limit cuts the write short, as a full disk would.
  std::ofstream(Dir() / "kalor.png") << "the old picture";
  r = Run({}, "UTC", [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{500, 500};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kalorvik-plot: cannot write 'kalor.png': File too large\n");
  EXPECT_EQ(kalorvik::testing::ReadFile(Dir() / "kalor.png"), "the old picture");
  EXPECT_EQ(Files(), (std::vector<std::string>{"kalor.log", "kalor.png", "taken"}));

  // Through a symbolic link the picture replaces its target.
  std::ofstream(Dir() / "taken/target.png") << "the old picture";
  fs::create_symlink("taken/target.png", Dir() / "link.png");
  r = Run({"-o", "link.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(Dir() / "link.png"));
  EXPECT_EQ(kalorvik::testing::ReadFile(Dir() / "taken/target.png").substr(1, 3), "PNG");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir() / "taken"), fs::directory_iterator()), 1);
}

// An output that is neither a regular file nor a link to one is refused:
// status 1, one line, and nothing written, nor the link replaced, nor a
// file made where a dangling link points.
TEST_F(PlotTest, OutputThatIsNoFileIsRefused) {
  WriteLog(Seconds(0, 600, 45));
  fs::create_symlink("nowhere.png", Dir() / "dangling.png");
  fs::create_symlink("no/such/folder/kalor.png", Dir() / "deep.png");
  fs::create_symlink("loop.png", Dir() / "loop.png");
  fs::create_symlink("ring-b.png", Dir() / "ring-a.png");
  fs::create_symlink("ring-a.png", Dir() / "ring-b.png");
  ASSERT_EQ(::mkfifo((Dir() / "fifo.png").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (Dir() / "socket.png").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::vector<std::string> before = Files();

  struct Case {
    const char* output;
    std::string err;
  };
  const std::string unreachable = "is a symbolic link whose target cannot be reached ";
  const Case cases[] = {
      {"dangling.png", unreachable + "(No such file or directory)"},
      {"deep.png", unreachable + "(No such file or directory)"},
      {"loop.png", unreachable + "(Too many levels of symbolic links)"},
      {"ring-a.png", unreachable + "(Too many levels of symbolic links)"},
      {"fifo.png", "is not a regular file"},
      {"socket.png", "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const Result r = Run({"-o", c.output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalorvik-plot: cannot write '" + std::string(c.output) + "': " + c.err + "\n");
    EXPECT_EQ(Files(), before);
  }
  ::close(sock);
  for (const char* link : {"dangling.png", "deep.png", "loop.png", "ring-a.png", "ring-b.png"})
    EXPECT_TRUE(fs::is_symlink(Dir() / link)) << link;
  EXPECT_TRUE(fs::is_fifo(Dir() / "fifo.png"));
  EXPECT_TRUE(fs::is_socket(Dir() / "socket.png"));
}

// The command line: --help and --version as the program answers them, a
// bad --hours or an unknown option refused with status 2 and one line.
TEST_F(PlotTest, CommandLine) {
  WriteLog(Seconds(0, 10, 45));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string more = "; 'kalorvik-plot --help' lists the options\n";
  const std::string hours = "kalorvik-plot: --hours takes a whole number of hours from 1 to 876000, not ";
  const Case cases[] = {
      {{"--hours", "abc"}, 2, hours + "'abc'" + more},
      {{"--hours", "0"}, 2, hours + "'0'" + more},
      {{"--hours", "-3"}, 2, hours + "'-3'" + more},
      {{"--hours", "1.5"}, 2, hours + "'1.5'" + more},
      {{"--hours", "876001"}, 2, hours + "'876001'" + more},
      {{"--hours="}, 2, hours + "''" + more},
      {{"--hours"}, 2, "kalorvik-plot: --hours needs a number of hours" + more},
      {{"--hours", "2", "--all"}, 2, "kalorvik-plot: --hours and --all exclude each other" + more},
      {{"--verbose"}, 2, "kalorvik-plot: unknown option '--verbose'" + more},
      {{"-o"}, 2, "kalorvik-plot: -o needs a file name" + more},
      {{"kalor.log", "other.log"}, 2, "kalorvik-plot: unexpected argument 'other.log' after the log" + more},
      // The first thing wrong is named, the argument whole.
      {{"kalor.log", "other.log", "--verbose"},
       2,
       "kalorvik-plot: unexpected argument 'other.log' after the log" + more},
      {{"-xyz", "--verbose"}, 2, "kalorvik-plot: unknown option '-xyz'" + more},
      {{"--all=yes"}, 2, "kalorvik-plot: unknown option '--all=yes'" + more},
      {{"", "--all"}, 2, "kalorvik-plot: the log's name is empty" + more},
      {{"--hours=876000", "--", "kalor.log"}, 0, ""},
      {{"--hours", "2", "-o", "kalor.png", "kalor.log"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(fs::exists(Dir() / "kalor.png"), c.status == 0);
    fs::remove(Dir() / "kalor.png");
  }
  for (const char* help : {"--help", "-h"}) {
    EXPECT_EQ(Run({help}).status, 0);
    const std::string out = kalorvik::testing::ReadFile(Dir() / "stdout.txt");
    EXPECT_EQ(out.rfind("Usage: kalorvik-plot [--hours N | --all] [-o FILE] [LOG]\n", 0), 0u) << out;
  }
  for (const char* version : {"--version", "-V"}) {
    EXPECT_EQ(Run({version}).status, 0);
    EXPECT_EQ(kalorvik::testing::ReadFile(Dir() / "stdout.txt"), "kalorvik-plot " KALORVIK_VERSION "\n");
    const Result full = Run({version}, "UTC", {}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kalorvik-plot: cannot write to standard output\n");
  }
  EXPECT_FALSE(fs::exists(Dir() / "kalor.png"));

  // A copy started under another name says that name, at the start and in
  // the hint.
  fs::copy_file(KALORVIK_PLOT, Dir() / "thermo-plot");
  program_ = (Dir() / "thermo-plot").string();
  EXPECT_EQ(Run({"--verbose"}).err,
            "thermo-plot: unknown option '--verbose'; 'thermo-plot --help' lists the options\n");
}

}  // namespace
