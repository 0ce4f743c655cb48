// The x11 driver's geometry without a server: the device scale from the
// user's settings, the monitor and its work area, the frame's rectangle.
#include <gtest/gtest.h>

#include <string>

#include "window_geometry.h"
#include "x11_placement.h"

namespace {

using kalorvik::pm::x11::ChosenMonitor;
using kalorvik::pm::x11::ClientRect;
using kalorvik::pm::x11::CorrectedRequest;
using kalorvik::pm::x11::ExtentsAround;
using kalorvik::pm::x11::FrameExtents;
using kalorvik::pm::x11::Monitor;
using kalorvik::pm::x11::MonitorWorkArea;
using kalorvik::pm::x11::Rect;
using kalorvik::pm::x11::ScaleFromSettings;
using kalorvik::pm::x11::ScaleThatFits;
using kalorvik::pm::x11::ScreenLayout;
using kalorvik::pm::x11::Strut;
using kalorvik::pm::x11::StrutFromItems;

// Puts a rectangle in one string, so a single EXPECT_EQ compares all four numbers and a failure
// shows both rectangles whole: {10, 360, 50, 100} reads "10,360 50x100".
std::string Text(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

TEST(DeviceScale, FromGdkScaleElseXftDpiElseOne) {
  struct Case {
    const char* gdkScale;   // nullptr: unset
    const char* resources;  // nullptr: no RESOURCE_MANAGER
    int scale;
    bool warns;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1, false},
      {"", nullptr, 1, false},
      {"2", nullptr, 2, false},
      {"3", "Xft.dpi:\t96\n", 3, false},  // GDK_SCALE first
      {"8", nullptr, 8, false},
      {"20", nullptr, 8, false},  // at most 8
      {"abc", nullptr, 1, true},
      {"0", nullptr, 1, true},
      {"1.5", nullptr, 1, true},
      {"-2", nullptr, 1, true},
      {"99999999999999999999", nullptr, 1, true},
      {" 2", nullptr, 1, true},  // refused as written, as "0" is
      {"2 ", nullptr, 1, true},
      {"\t2", nullptr, 1, true},
      {"abc", "Xft.dpi:\t192\n", 2, true},  // passed over: the next setting decides
      {nullptr, "Xft.dpi:\t96\n", 1, false},
      {nullptr, "Xft.dpi:\t192\n", 2, false},
      {nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 2, false},  // 1.5 goes up
      {nullptr, "Xft.dpi: 143\n", 1, false},
      {nullptr, "Xft.dpi:\t120.5\n", 1, false},
      {nullptr, "Xft.dpi:\t288", 3, false},   // no final newline
      {nullptr, "Xft.dpi:\t40\n", 1, false},  // a low density still shows the picture
      {nullptr, "Xft.dpi:\t2000\n", 8, false},
      {nullptr, "*background:\tgrey\n", 1, false},
      {nullptr, "Xft.dpix:\t192\n", 1, false},  // another resource
      {nullptr, "Xft.dpi:\t0\n", 1, true},
      {nullptr, "Xft.dpi:\t-192\n", 1, true},
      {nullptr, "Xft.dpi:\tlarge\n", 1, true},
      {nullptr, "Xft.dpi:\t192dpi\n", 1, true},
      {nullptr, "Xft.dpi:\t\n", 1, true},
      {nullptr, "Xft.dpi:\t1e300\n", 1, true},
      {nullptr, "Xft.dpi:\t1e-300\n", 1, true},  // as far from a density as 0
      {nullptr, "Xft.dpi:\t0.5\n", 1, true},
      {nullptr, "Xft.dpi:\t1\n", 1, false},     // the lowest taken
      {nullptr, "Xft.dpi:\t9600\n", 8, false},  // the highest
      {nullptr, "Xft.dpi:\t9601\n", 1, true},
      {nullptr, "Xft.dpi:\tnan\n", 1, true},
      {nullptr, "Xft.dpi:\tinf\n", 1, true},
      {"abc", "Xft.dpi:\tnone\n", 1, true},  // one line, not two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gdkScale ? c.gdkScale : "(unset)") + " / " + (c.resources ? c.resources : "(none)"));
    const auto choice =
        ScaleFromSettings(c.gdkScale, c.resources ? std::optional<std::string>(c.resources) : std::nullopt);
    EXPECT_EQ(choice.scale, c.scale);
    EXPECT_EQ(!choice.warning.empty(), c.warns) << choice.warning;
    EXPECT_EQ(choice.warning.find('\n'), std::string::npos);
  }
}

// Without distances or decorations: the client area alone.
TEST(DeviceScale, NeverLargerThanTheAreaTakes) {
  struct Case {
    int wanted;
    Rect area;
    int scale;
  };
  const Case cases[] = {
      {2, {0, 0, 3840, 2160}, 2}, {8, {0, 0, 3840, 2160}, 8},  {8, {0, 0, 1280, 720}, 7},
      {4, {0, 0, 640, 300}, 3},   {3, {0, 0, 100, 200}, 2},    {2, {0, 0, 40, 80}, 1},  // even 1 does not fit: stays 1
      {0, {0, 0, 640, 480}, 1},   {12, {0, 0, 8000, 8000}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted) + " in " + Text(c.area));
    EXPECT_EQ(ScaleThatFits(c.wanted, c.area, 0, 0, kWindowWidth, kWindowHeight), c.scale);
  }
}

// The frame with the window manager's decorations, and its distances from
// the left and bottom edges, all fit: GDK_SCALE=8 on 800 x 480 under
// openbox (a 20-pixel title bar, 1-pixel borders) is 3, not 4.
TEST(DeviceScale, TheFrameAndItsDistancesFit) {
  const FrameExtents openbox{1, 1, 20, 1};
  struct Case {
    int wanted;
    Rect area;
    FrameExtents extents;
    int scale;
  };
  const Case cases[] = {
      {8, {0, 0, 800, 480}, {}, 4},  // 4 x (20 + 100) = 480: just fits
      {8, {0, 0, 800, 480}, openbox, 3},
      {8, {0, 0, 800, 479}, {}, 3},
      {4, {0, 0, 800, 480}, {0, 0, 0, 1}, 3},  // one row of border is enough
      {8, {0, 0, 3840, 2160}, openbox, 8},
      {8, {0, 0, 240, 2160}, openbox, 3},  // the width decides: 4 x 60 + 2 > 240
      {2, {0, 0, 640, 480}, openbox, 2},
      {3, {0, 0, 100, 100}, openbox, 1},  // even 1 does not fit: stays 1
      {2, {0, 0, 640, 480}, {0, 0, 300, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted) + " in " + Text(c.area) + ", extents " + std::to_string(c.extents.left) +
                 "," + std::to_string(c.extents.right) + "," + std::to_string(c.extents.top) + "," +
                 std::to_string(c.extents.bottom));
    EXPECT_EQ(ScaleThatFits(c.wanted, c.area, kWindowX, kWindowY, kWindowWidth, kWindowHeight, c.extents), c.scale);
  }
}

// The choice is made first and checked afterwards: the chosen monitor is cut to the screen, and if
// nothing remains the whole screen is used, not the next monitor. In "partly off" the columns from
// 2000 to the screen's 3200 leave 1200, and the rows from 500 to 1080 leave 580.
TEST(Placement, TheMonitorIsThePrimaryElseTheFirstElseTheScreen) {
  const Rect screen{0, 0, 3200, 1080};
  const Rect a{0, 0, 1280, 720}, b{1280, 0, 1920, 1080};
  struct Case {
    const char* name;
    // Order counts: with no primary the first entry wins, which is why "none primary" lists b
    // before a.
    std::vector<Monitor> monitors;
    Rect chosen;
  };
  const Case cases[] = {
      {"no RandR", {}, screen},
      {"A primary", {{a, true}, {b, false}}, a},
      {"B primary", {{a, false}, {b, true}}, b},
      {"none primary", {{b, false}, {a, false}}, b},
      {"zero size", {{{0, 0, 0, 0}, true}, {b, false}}, screen},
      {"zero height", {{{0, 0, 1280, 0}, true}}, screen},
      {"off the screen", {{{4000, 0, 1280, 720}, true}}, screen},
      {"partly off", {{{2000, 500, 1920, 1080}, true}}, {2000, 500, 1200, 580}},
      {"negative size", {{{0, 0, -5, 720}, true}}, screen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenLayout layout{screen, c.monitors, std::nullopt, {}};
    EXPECT_EQ(Text(ChosenMonitor(layout)), Text(c.chosen));
  }
}

// The area starts as the chosen monitor, here A. A work area that overlaps it is cut to it and the
// struts are then ignored; one that misses it leaves the monitor whole. Without a work area the
// struts are taken off, except where that would leave nothing. For {60, 20, 3140, 690} the right
// edge stops at A's 1280, giving width 1220, while the bottom at 710 is already inside.
TEST(Placement, WorkAreaIsTheMonitorWithinTheManagersOrLessTheDocks) {
  const Rect screen{0, 0, 3200, 1080};
  const std::vector<Monitor> twoMonitors = {{{0, 0, 1280, 720}, true}, {{1280, 0, 1920, 1080}, false}};
  // Rows are counted up from the screen's bottom edge, not the monitor's, and both ends of the
  // span are included: 0 to 1279 covers exactly A's columns. 380 rows put the dock's top at 1080 -
  // 380 = 700, so A loses 20 rows.
  auto bottomDock = [](long rows, long fromX, long toX) {
    Strut s;
    s.bottom = rows;
    s.bottomStartX = fromX;
    s.bottomEndX = toX;
    return s;
  };
  Strut leftDock;
  leftDock.left = 48;
  leftDock.leftStartY = 0;
  leftDock.leftEndY = 1079;
  // Its span starts at column 1280, one past A's last, so A must keep its full height.
  Strut topOfB;
  topOfB.top = 24;
  topOfB.topStartX = 1280;
  topOfB.topEndX = 3199;
  struct Case {
    const char* name;
    std::vector<Monitor> monitors;
    std::optional<Rect> workArea;
    std::vector<Strut> struts;
    Rect area;
  };
  const Case cases[] = {
      {"whole screen", {}, std::nullopt, {}, screen},
      {"the manager's work area", {}, Rect{0, 0, 3200, 1050}, {}, {0, 0, 3200, 1050}},
      {"work area of the screen, on the short monitor", twoMonitors, Rect{0, 0, 3200, 1050}, {}, {0, 0, 1280, 720}},
      {"work area within the monitor", twoMonitors, Rect{60, 20, 3140, 690}, {}, {60, 20, 1220, 690}},
      {"work area beyond the screen", {}, Rect{-100, -100, 5000, 5000}, {}, screen},
      {"work area off the screen", twoMonitors, Rect{5000, 0, 100, 100}, {}, {0, 0, 1280, 720}},
      {"work area of zero size", twoMonitors, Rect{0, 0, 0, 0}, {}, {0, 0, 1280, 720}},
      {"work area missing the monitor", twoMonitors, Rect{1280, 0, 1920, 1080}, {}, {0, 0, 1280, 720}},
      {"work area wins over struts", {}, Rect{0, 0, 3200, 1000}, {bottomDock(30, 0, 3199)}, {0, 0, 3200, 1000}},
      {"a dock at the screen's bottom", {}, std::nullopt, {bottomDock(30, 0, 3199)}, {0, 0, 3200, 1050}},
      // i3bar at the bottom of A reserves from the screen's edge: A's bottom is
      // 360 rows above it.
      {"a dock at A's bottom", twoMonitors, std::nullopt, {bottomDock(360 + 20, 0, 1279)}, {0, 0, 1280, 700}},
      {"a dock below B only", twoMonitors, std::nullopt, {bottomDock(30, 1280, 3199)}, {0, 0, 1280, 720}},
      {"a dock on the left", twoMonitors, std::nullopt, {leftDock}, {48, 0, 1232, 720}},
      {"a dock at B's top", twoMonitors, std::nullopt, {topOfB}, {0, 0, 1280, 720}},
      {"two docks", {}, std::nullopt, {bottomDock(30, 0, 3199), leftDock}, {48, 0, 3152, 1050}},
      {"a tall dock leaves what is above it", twoMonitors, std::nullopt, {bottomDock(1000, 0, 1279)}, {0, 0, 1280, 80}},
      {"a strut larger than the monitor", twoMonitors, std::nullopt, {bottomDock(1080, 0, 1279)}, {0, 0, 1280, 720}},
      {"a strut that leaves nothing", {}, std::nullopt, {bottomDock(1080, 0, 3199)}, screen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenLayout layout{screen, c.monitors, c.workArea, c.struts};
    EXPECT_EQ(Text(MonitorWorkArea(layout)), Text(c.area));
  }
}

// Four items give thicknesses only, so the span becomes the whole edge, 0 to 639 on this screen.
// Twelve items carry the spans too, the bottom one in the last two places. One bad number refuses
// the whole strut.
TEST(Placement, StrutsFromTheDocksPropertiesAreChecked) {
  const Rect screen{0, 0, 640, 480};
  struct Case {
    const char* name;
    std::vector<long> items;
    bool kept;
    // Compared only for a strut that is kept; the zeros in the refused rows are filler.
    long bottom, bottomEndX;
  };
  const Case cases[] = {
      {"partial", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 639}, true, 30, 639},
      {"whole edges", {0, 0, 0, 30}, true, 30, 639},
      {"too short", {0, 0, 0}, false, 0, 0},
      {"empty", {}, false, 0, 0},
      {"thicker than the screen", {0, 0, 0, 481}, false, 0, 0},
      {"negative", {0, 0, 0, -30}, false, 0, 0},
      {"span backwards", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 639, 0}, false, 0, 0},
      {"negative span", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, -10, 639}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Strut> s = StrutFromItems(c.items, screen);
    // ASSERT, since the lines below dereference the optional: a strut wrongly refused ends the
    // test here instead of being read while empty.
    ASSERT_EQ(s.has_value(), c.kept);
    if (!s) continue;
    EXPECT_EQ(s->bottom, c.bottom);
    EXPECT_EQ(s->bottomEndX, c.bottomEndX);
  }
}

// The offsets grow with the scale as the size does, and y is worked out from the area's bottom
// edge. At scale 3 in {100, 50, 3840, 2160}, x is 100 + 30 = 130 and y is 50 + 2160 - 3 * (20 +
// 100) = 1850.
TEST(Placement, TheClientSitsAboveTheAreasLowerLeftCornerScaled) {
  struct Case {
    Rect area;
    int scale;
    Rect client;
  };
  const Case cases[] = {
      {{0, 0, 640, 480}, 1, {10, 360, 50, 100}},         {{0, 0, 1280, 720}, 1, {10, 600, 50, 100}},  // monitor A
      {{1280, 0, 1920, 1080}, 1, {1290, 960, 50, 100}},                                               // monitor B
      {{5, 40, 600, 410}, 1, {15, 330, 50, 100}},        {{0, 0, 640, 480}, 2, {20, 240, 100, 200}},
      {{100, 50, 3840, 2160}, 3, {130, 1850, 150, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.area) + " at scale " + std::to_string(c.scale));
    // 10 is the gap to the area's left edge and 20 the gap below the client, both before scaling.
    EXPECT_EQ(Text(ClientRect(c.area, 10, 20, 50, 100, c.scale)), Text(c.client));
  }
}

// The frame's extents from where the client sits inside it.
TEST(Placement, ExtentsAreWhatTheFrameAddsAroundTheClient) {
  struct Case {
    const char* name;
    Rect client, frame;
    FrameExtents extents;
  };
  const Case cases[] = {
      {"no frame", {10, 360, 50, 100}, {10, 360, 50, 100}, {}},
      {"openbox", {11, 359, 50, 100}, {10, 339, 52, 121}, {1, 1, 20, 1}},
      {"i3's title bar", {12, 358, 75, 100}, {10, 340, 79, 120}, {2, 2, 18, 2}},
      {"client outside the frame", {0, 0, 50, 100}, {10, 10, 50, 100}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtentsAround(c.client, c.frame), c.extents);
  }
}

// A manager that put the frame where the gravity says is asked for nothing
// new; one that did not is asked to move the client by what the frame
// missed its place by.
TEST(Placement, AFrameOffItsPlaceIsMovedByTheDifference) {
  const Rect asked{10, 340, 50, 100};  // above a 20-pixel bar on 640 x 480
  struct Case {
    const char* name;
    Rect client, frame, request;
  };
  const Case cases[] = {
      {"openbox follows the gravity", {11, 319, 50, 100}, {10, 299, 52, 141}, asked},
      {"no window manager", asked, asked, asked},
      // i3 puts the frame's top where the client's was asked for: its title
      // bar pushes the frame's bottom onto the bar.
      {"i3's title bar", {12, 358, 75, 100}, {10, 340, 79, 120}, {12, 338, 50, 100}},
      {"off to the right", {40, 340, 50, 100}, {40, 340, 50, 100}, {10, 340, 50, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(CorrectedRequest(asked, c.client, c.frame)), Text(c.request));
  }
}

}  // namespace
