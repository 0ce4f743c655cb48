// The program as a user runs it: build/kalorvik in a fresh directory, over a
// small sysfs tree, under an X server of the test's own and headless, ended
// by SIGTERM.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "log_lines.h"
#include "program_run.h"
#include "thermometer_drawing.h"
#include "window_geometry.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::AllTemperatures;
using kalorvik::testing::LogLines;
using kalorvik::testing::MappedTopLevel;
using kalorvik::testing::PrivateXServer;
using kalorvik::testing::ReadFile;
using kalorvik::testing::TextProperty;
using kalorvik::testing::WaitFor;
using kalorvik::testing::WaitForLogLines;
using kalorvik::testing::WellFormed;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

constexpr char kReadings[] = "39.5 32.0 30.0 35.0";

class ProgramE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}},
                        "\\_TZ_.THM0");
  }

  // After SIGTERM or Ctrl-C's SIGINT: the report on standard output, the
  // log whole.
  void ExpectReportAndLog() {
    const std::string out = run_.Stdout();
    for (const char* line :
         {"Thermal zone \"THM0\"\n", "   Current temperature: 39 C ( 3127 K * 10)\n",
          "   Critical temperature: 32 C ( 3052 K * 10)\n", "   Passive cooling temperature: 30 C ( 3032 K * 10 )\n",
          "   Active cooling temperature: 35 C ( 3082 K * 10 )\n"})
      EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "in:\n" << out;
    // Every line in the log is whole, also the one of the last tick.
    const LogLines log = kalorvik::testing::ReadLog(run_.LogPath());
    EXPECT_TRUE(WellFormed(log));
    EXPECT_TRUE(AllTemperatures(log, kReadings));
    EXPECT_GE(log.lines.size(), 2u);
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-e2e"};
};

TEST_F(ProgramE2eTest, UnderXTheWindowShowsTheThermometerAndTheTemperature) {
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, kScreenWidth, kScreenHeight)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  run_.Start({.env = {"DISPLAY=" + x.Name()}});

  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = MappedTopLevel(d, "40")) != 0; })) << "no window titled 40\n" << run_.Stderr();
  EXPECT_EQ(TextProperty(d, w, "_NET_WM_NAME", "UTF8_STRING"), "40");

  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rootX, &rootY, &child);
  EXPECT_EQ(a.width, kWindowWidth);
  EXPECT_EQ(a.height, kWindowHeight);
  EXPECT_EQ(rootX, kWindowX);
  EXPECT_EQ(kScreenHeight - (rootY + a.height), kWindowY);

  // The picture the diagram draws for these readings, bottom row first.
  const int rowPixels = 64;
  std::vector<unsigned char> expected((kWindowHeight + 1 + 2) * rowPixels * 3 + 4);
  DrawThermometer(expected.data(), kWindowWidth + 1, kWindowHeight, 39.5, 32, 30);
  auto expectedPixel = [&](int x, int row) {
    const unsigned char* p = &expected[3 * (row * rowPixels + x)];
    return static_cast<unsigned long>(p[2] << 16 | p[1] << 8 | p[0]);
  };

  // A screenshot of the client area; the window's top row is picture row 0
  // (the bulb).
  auto screenshotMatches = [&](std::string* why) {
    XImage* image = XGetImage(d, w, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    int mismatches = 0;
    for (int y = 0; y < kWindowHeight; ++y)
      for (int x = 0; x < kWindowWidth; ++x) {
        unsigned long got = XGetPixel(image, x, y) & 0xFFFFFF;
        unsigned long want = expectedPixel(x, kWindowHeight - 1 - y);
        if (got != want && mismatches++ == 0 && why != nullptr) {
          char text[96];
          std::snprintf(text, sizeof text, "(%d, %d): %06lx, want %06lx", x, y, got, want);
          *why = text;
        }
      }
    XDestroyImage(image);
    return mismatches == 0;
  };
  std::string why;
  EXPECT_TRUE(WaitFor([&] { return screenshotMatches(nullptr); }) || screenshotMatches(&why)) << why;

  // Where the layout puts things: mercury in columns 15 to 17 up to row 68,
  // the passive marker around row 30 and the critical one around row 38.
  for (int row : {6, 30, 68}) EXPECT_EQ(expectedPixel(16, row), 0xFF2020u) << "row " << row;
  EXPECT_NE(expectedPixel(16, 75), 0xFF2020u);
  auto green = [](unsigned long c) { return ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF) + 64; };
  auto red = [](unsigned long c) { return ((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 64; };
  EXPECT_TRUE(green(expectedPixel(2, 30)));
  EXPECT_TRUE(red(expectedPixel(2, 38)));
  EXPECT_FALSE(green(expectedPixel(2, 50)) || red(expectedPixel(2, 50)));

  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2));
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectReportAndLog();
}

TEST_F(ProgramE2eTest, HeadlessItLogsAndReportsTheSame) {
  run_.Start();
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2)) << run_.Stderr();
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGINT));
  ExpectReportAndLog();
  EXPECT_FALSE(run_.Stderr().empty()) << "headless mode goes unmentioned";
}

// A machine without ACPI zones, or a mistyped root: the log still gets its
// lines of 0.0, and standard error says once why.
TEST_F(ProgramE2eTest, WithoutAnAcpiZoneItSaysSoOnceAndLogsZeros) {
  struct Case {
    const char* root;
    const char* said;
  };
  const fs::path empty = run_.Dir() / "empty-sysfs";
  fs::create_directories(empty / "class" / "thermal");
  const std::string emptyRoot = empty.string();
  const std::string missingRoot = (run_.Dir() / "no-such-tree").string();
  for (const Case& c : {Case{emptyRoot.c_str(), "no ACPI thermal zone, CPU thermal zone or CPU hwmon chip in "},
                        Case{missingRoot.c_str(), "cannot read "}}) {
    SCOPED_TRACE(c.root);
    std::error_code ec;
    fs::remove(run_.LogPath(), ec);
    run_.Start({.sysfsRoot = c.root});
    ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2)) << run_.Stderr();
    EXPECT_TRUE(AllTemperatures(kalorvik::testing::ReadLog(run_.LogPath()), "0.0 0.0 0.0 0.0"));
    std::optional<int> status = run_.Signal(SIGTERM);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(WellFormed(kalorvik::testing::ReadLog(run_.LogPath())));
    const std::string err = run_.Stderr();
    const std::size_t first = err.find(c.said);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(c.said, first + 1), std::string::npos) << "said more than once:\n" << err;
    EXPECT_EQ(run_.Stdout().find("Thermal zone"), std::string::npos);
  }
}

// Over a tree with no sensor the title says so rather than show 0; over one
// that cannot be read discovery has not completed, and the title is the
// number as before.
TEST_F(ProgramE2eTest, UnderXTheTitleSaysNoSensorWhereDiscoveryFoundNone) {
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, kScreenWidth, kScreenHeight)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  const fs::path empty = run_.Dir() / "empty-sysfs";
  fs::create_directories(empty / "class" / "thermal");
  struct Case {
    std::string root;
    const char* title;
  };
  for (const Case& c : {Case{empty.string(), "no sensor"}, Case{(run_.Dir() / "no-such-tree").string(), "0"},
                        Case{run_.Tree().Root(), "40"}}) {
    SCOPED_TRACE(c.root);
    run_.Start({.env = {"DISPLAY=" + x.Name()}, .sysfsRoot = c.root});
    Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return (w = MappedTopLevel(d, c.title)) != 0; }))
        << "no window titled " << c.title << "\n"
        << run_.Stderr();
    EXPECT_EQ(TextProperty(d, w, "_NET_WM_NAME", "UTF8_STRING"), c.title);
    run_.Stop();
    WaitFor([&] { return MappedTopLevel(d, c.title) == 0; });
  }
}

}  // namespace
