/*
 * Drives the client window tick by tick and compares what the test platform recorded (windows,
 * timer events, bitmaps, presents, standard output) with the program's own state in ShellState and
 * ImageBuffer. The usual order is zone, CreateWindow, RunTicks: a tick shows the zone values set
 * before it, and the frame stays hidden until the first one. Time comes from the platform's Now(),
 * so elapsed milliseconds are compared exactly. The test that goes through several namespaces in
 * one loop resets the platform, the program state and the namespace itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "program_fixture.h"
#include "window_geometry.h"

namespace kalorvik::testing {
namespace {

using WindowTest = ProgramTest;

TEST_F(WindowTest, HiddenUntilTheFirstTickThenPlacedAndLaterOnlyRaised) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  kalorvik::pmtest::WindowInfo frame = kalorvik::pmtest::Window(ShellState.hwndFrame);
  EXPECT_FALSE(frame.visible);
  EXPECT_EQ(frame.title, "58");
  EXPECT_EQ(frame.createFlags, 0x0C03u);
  EXPECT_EQ(kalorvik::pmtest::Window(ShellState.hwndClient).className, "WindowClass");
  EXPECT_TRUE(kalorvik::pmtest::PresentationSpace(ShellState.hpsClient).rgb);

  RunTicks(1);
  frame = kalorvik::pmtest::Window(ShellState.hwndFrame);
  kalorvik::pmtest::WindowInfo client = kalorvik::pmtest::Window(ShellState.hwndClient);
  EXPECT_TRUE(frame.visible);
  EXPECT_TRUE(frame.active);
  EXPECT_EQ(kalorvik::pmtest::Calls(ShellState.hwndFrame).raises, 1u);
  EXPECT_EQ(frame.x, kWindowX);
  EXPECT_EQ(frame.y, kWindowY);
  EXPECT_EQ(client.cx, kWindowWidth);
  EXPECT_EQ(client.cy, kWindowHeight);
  EXPECT_EQ(frame.title, "40");
  // W 51 and H 100: rows of 64 pixels, 101 of them, and sizeChanged 1.
  EXPECT_EQ(ImageBuffer.rowPixels, 64);
  EXPECT_EQ(ImageBuffer.rows, 101);
  // Two rows more than the bitmap has, at 3 bytes a pixel, plus 4 bytes: (101 + 2) * 64 * 3 + 4 =
  // 19780.
  EXPECT_EQ(ImageBuffer.allocatedBytes, 19780);
  ASSERT_EQ(kalorvik::pmtest::Bitmaps().size(), 1u);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps()[0].cx, 64);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps()[0].cy, 101);
  EXPECT_EQ(ShellState.lastWidth, 51);
  EXPECT_EQ(ShellState.lastHeight, 100);

  RunTicks(2);
  kalorvik::pmtest::WindowInfo later = kalorvik::pmtest::Window(ShellState.hwndFrame);
  // One raise per tick: the one that came with the placing and two from the ticks above.
  EXPECT_EQ(kalorvik::pmtest::Calls(ShellState.hwndFrame).raises, 3u);
  EXPECT_EQ(later.x, frame.x);
  EXPECT_EQ(later.y, frame.y);
  EXPECT_EQ(later.cx, frame.cx);
  EXPECT_EQ(later.cy, frame.cy);
  // Same size: the bitmap is reloaded, not made again.
  ASSERT_EQ(kalorvik::pmtest::Bitmaps().size(), 1u);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps()[0].setBitsCalls, 3u);
  EXPECT_EQ(kalorvik::pmtest::Presents(ShellState.hwndClient), 3u);
}

// The period is in seconds and the result in milliseconds, cut to a whole number and held between
// 10 and 30000: 0.0125 s is 12.5 and gives 12, 0.005 s is 5 and is lifted to 10, 45 s is lowered
// to 30000. A period of zero, below zero or NaN keeps the current interval, whatever it is. 1e300
// does not fit a LONG, so the upper limit has to apply before the conversion.
TEST(TimerInterval, FollowsTheSamplingPeriod) {
  // Every ordered comparison with NaN is false, so a check for "zero or less" alone would not
  // catch it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double period;
    LONG current;
    LONG expected;
  } cases[] = {
      {10.0, 1000, 10000}, {0.0125, 1000, 12},   {0.005, 1000, 10}, {30.0, 1000, 30000},
      {45.0, 1000, 30000}, {1e300, 1000, 30000}, {0.0, 1000, 1000}, {0.0, 10000, 10000},
      {-2.0, 1000, 1000},  {-2.0, 500, 500},     {nan, 1000, 1000}, {nan, 750, 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << ", current " << c.current);
    EXPECT_EQ(TimerIntervalForPeriod(c.period, c.current), c.expected);
  }
}

TEST_F(WindowTest, TheTimerIsRestartedOnlyWhenTheIntervalChanges) {
  HACPI zone = AddZone(39.5, 32, 30, 35);
  acpi_->SetInteger(zone, "_TSP", 100);  // 10 s
  CreateWindow();
  ASSERT_EQ(kalorvik::pmtest::TimerEvents().size(), 1u);
  EXPECT_EQ(kalorvik::pmtest::TimerEvents()[0].interval, 1000u);
  EXPECT_EQ(kalorvik::pmtest::TimerEvents()[0].idRequested, 0u);

  RunTicks(1);
  std::vector<kalorvik::pmtest::TimerEvent> events = kalorvik::pmtest::TimerEvents();
  // The start at creation, then a stop and a start: the sampling period takes effect within the
  // first tick, not at creation.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, kalorvik::pmtest::TimerEvent::Stop);
  // The stop has to name the id the first start returned; otherwise the 1 s timer would go on
  // beside the 10 s one.
  EXPECT_EQ(events[1].id, events[0].id);
  EXPECT_EQ(events[2].kind, kalorvik::pmtest::TimerEvent::Start);
  EXPECT_EQ(events[2].interval, 10000u);
  EXPECT_EQ(ShellState.timerInterval, 10000);
  EXPECT_EQ(ShellState.timerId, events[2].id);

  std::uint64_t before = kalorvik::pmtest::Now();
  RunTicks(3);
  // The period is still 10 s at each of these ticks, so no event is added, and three ticks take 3
  // * 10000 ms.
  EXPECT_EQ(kalorvik::pmtest::TimerEvents().size(), 3u);
  EXPECT_EQ(kalorvik::pmtest::Now() - before, 30000u);
  EXPECT_EQ(kalorvik::pmtest::RunningTimers(), 1u);
}

// The zone offers no _TSP here, so the interval of 1000 ms from creation stays and the start at
// creation remains the one timer event.
TEST_F(WindowTest, WithoutASamplingPeriodTheTimerKeepsItsSecond) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  std::uint64_t before = kalorvik::pmtest::Now();
  RunTicks(3);
  EXPECT_EQ(kalorvik::pmtest::TimerEvents().size(), 1u);
  EXPECT_EQ(kalorvik::pmtest::Now() - before, 3000u);
}

TEST_F(WindowTest, TheTitleIsTheCurrentTemperatureInWholeDegrees) {
  HACPI zone = AddZone(20, 32, 30, 35);
  CreateWindow();
  RunTicks(1);
  struct Case {
    double current;
    const char* title;
  } cases[] = {
      {41.7, "42"}, {44.5, "45"}, {44.4, "44"}, {-3.2, "-3"}, {-3.5, "-4"}, {-0.4, "-0"}, {0.0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    acpi_->SetInteger(zone, "_TMP", TenthsKelvin(c.current));
    RunTicks(1);
    EXPECT_EQ(kalorvik::pmtest::Window(ShellState.hwndFrame).title, c.title);
  }
}

// A zero in the title would claim a measurement: where discovery found no
// current temperature the title says so, and a walk that fails keeps the
// number until one succeeds.
TEST_F(WindowTest, TheTitleSaysNoSensorOnlyOnceDiscoveryFoundNoCurrentTemperature) {
  struct Case {
    const char* name;
    bool zone;       // a zone exists
    bool current;    // it offers _TMP
    bool walkFails;  // the first walk fails, the second succeeds
    const char* first;
    const char* second;
  } cases[] = {
      {"no zone at all", false, false, false, "no sensor", "no sensor"},
      {"a zone with trips but no _TMP", true, false, false, "no sensor", "no sensor"},
      {"a zone with _TMP", true, true, false, "40", "40"},
      {"a failed walk, then no zone", false, false, true, "0", "no sensor"},
      {"a failed walk, then a zone with _TMP", true, true, true, "0", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kalorvik::pmtest::Reset();
    ResetProgramState();
    // Assigning the new namespace directly would construct it while the old one still exists; the
    // reset keeps the two from overlapping.
    acpi_.reset();
    acpi_ = std::make_unique<ScriptedNamespace>();
    if (c.zone) {
      HACPI zone = acpi_->AddZone("THM0");
      acpi_->SetInteger(zone, "_CRT", TenthsKelvin(100.0));
      if (c.current) acpi_->SetInteger(zone, "_TMP", TenthsKelvin(40.0));
    }
    // Set before CreateWindow, so that even the earliest walk meets the failure.
    if (c.walkFails) acpi_->FailWalk(ACPI_RC_UNREADABLE);
    CreateWindow();
    RunTicks(1);
    EXPECT_EQ(kalorvik::pmtest::Window(ShellState.hwndFrame).title, c.first);
    // The window is kept, so the second title can only change if a tick walks the namespace again
    // after a failure: "0" becomes "40" or "no sensor" one tick later.
    acpi_->HealWalk();
    RunTicks(1);
    EXPECT_EQ(kalorvik::pmtest::Window(ShellState.hwndFrame).title, c.second);
  }
}

// A client height of 0 cuts the tick short: the frame is raised, but no ACPI object is evaluated,
// no log line written and nothing presented.
TEST_F(WindowTest, AnEmptyClientAreaOnlyRaisesTheFrame) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  RunTicks(1);
  ResizeClient(50, 0);
  ASSERT_EQ(kalorvik::pmtest::Window(ShellState.hwndClient).cy, 0);
  // Taken after the resize, so that whatever the resize itself caused is not counted against the
  // two ticks.
  const std::string log = LogContents();
  const unsigned raises = kalorvik::pmtest::Calls(ShellState.hwndFrame).raises;
  const unsigned presents = kalorvik::pmtest::Presents(ShellState.hwndClient);
  const std::size_t evaluations = acpi_->Evaluations().size();

  RunTicks(2);
  EXPECT_EQ(kalorvik::pmtest::Calls(ShellState.hwndFrame).raises, raises + 2);
  EXPECT_EQ(kalorvik::pmtest::Window(ShellState.hwndFrame).title, "40");
  EXPECT_EQ(LogContents(), log);
  EXPECT_EQ(kalorvik::pmtest::Presents(ShellState.hwndClient), presents);
  EXPECT_EQ(acpi_->Evaluations().size(), evaluations);
  // The last size is not overwritten by the empty one; it goes on describing the bitmap that still
  // exists.
  EXPECT_EQ(ShellState.lastWidth, 51);
  EXPECT_EQ(ShellState.lastHeight, 100);
}

// Unlike a height of 0, a width of 0 does not end the tick early. It counts as 1, which rounds up
// to a row of 32 pixels; the row had 64 before, so a second bitmap is made.
TEST_F(WindowTest, AClientAreaOfZeroWidthStillGetsAFullTick) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  RunTicks(1);
  ResizeClient(0, 100);
  RunTicks(1);
  EXPECT_EQ(ShellState.lastWidth, 1);
  EXPECT_EQ(ImageBuffer.rowPixels, 32);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps().size(), 2u);
}

TEST_F(WindowTest, AdjustWindowPosIsReportedWithTheDefaultResult) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  ::testing::internal::CaptureStdout();
  RunTicks(1);
  std::string out = ::testing::internal::GetCapturedStdout();
  // Without this flag the test would pass when the client got no such message at all, since the
  // loop would then check nothing.
  bool clientAdjusted = false;
  for (const kalorvik::pmtest::AdjustCall& call : kalorvik::pmtest::AdjustWindowPosCalls())
    if (call.hwnd == ShellState.hwndClient) {
      clientAdjusted = true;
      // The result is printed in hexadecimal. The newline belongs to the text searched for:
      // without it "rc=1" would also be found in "rc=10".
      EXPECT_NE(out.find("WM_ADJUSTWINDOWPOS rc=" + (std::ostringstream() << std::hex << call.result).str() + "\n"),
                std::string::npos)
          << out;
    }
  EXPECT_TRUE(clientAdjusted);
}

TEST_F(WindowTest, EraseBackgroundIsLeftToTheFrame) {
  CreateWindow();
  // In Presentation Manager TRUE has the client area filled with the window background colour.
  // Both parameters are null here, so the answer must not depend on a presentation space being
  // passed.
  EXPECT_EQ(LONGFROMMR(ClientWndProc(ShellState.hwndClient, WM_ERASEBACKGROUND, nullptr, nullptr)), TRUE);
}

}  // namespace
}  // namespace kalorvik::testing
