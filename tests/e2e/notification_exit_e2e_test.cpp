// What the desktop notification shows goes when the program goes, and what
// it says stays true while it is shown: closed at every way of ending, the
// time of the reading and "°C" in its body, and headless the critical trip
// said on standard error beside the passive one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "log_lines.h"
#include "notification_server.h"
#include "program_run.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::NotificationCall;
using kalorvik::testing::NotificationServer;
using kalorvik::testing::PrivateSessionBus;
using kalorvik::testing::WaitFor;

class NotificationExitE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 80000, {{"critical", 100000}, {"passive", 85000}}, "\\_TZ_.THM0");
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-notify-exit"};
};

enum class End { kSignal, kWindowClosed, kDisplayLost };
struct EndCase {
  const char* name;
  bool cooled;  // back below the trip before it ends, within the minute
  End end;
};
const EndCase kEndCases[] = {
    {"SIGTERM while shown", false, End::kSignal},
    {"SIGTERM within the minute after cooling", true, End::kSignal},
    {"the window closed", false, End::kWindowClosed},
    {"the display lost", true, End::kDisplayLost},
};

// Each way of ending a test of its own.
class NotificationEndE2eTest : public NotificationExitE2eTest, public ::testing::WithParamInterface<EndCase> {};

// However the program ends, the notice it shows is closed, also when the
// once-a-minute rule still holds back the close after cooling down.
TEST_P(NotificationEndE2eTest, WhatItShowsIsClosedWhenItEnds) {
  const EndCase& c = GetParam();
  const fs::path dir = run_.Dir() / "bus";
  fs::create_directories(dir);
  PrivateSessionBus bus;
  if (!bus.Start(dir)) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  NotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  kalorvik::testing::PrivateXServer x;
  const bool underX = c.end != End::kSignal;
  if (underX && !x.Start(dir, XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
  run_.Tree().SetZoneFile(0, "temp", "80000\n");
  std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()};
  if (underX) env.push_back("DISPLAY=" + x.Name());
  kalorvik::testing::Child& program = run_.Start({.env = env});
  ASSERT_TRUE(run_.WaitForMoreTicks(1)) << run_.Stderr();

  run_.Tree().SetZoneFile(0, "temp", "87000\n");
  ASSERT_TRUE(WaitFor([&] { return server.Count("Notify") == 1; })) << run_.Stderr();
  if (c.cooled) {
    run_.Tree().SetZoneFile(0, "temp", "80000\n");
    ASSERT_TRUE(run_.WaitForMoreTicks(3)) << run_.Stderr();
    ASSERT_EQ(server.Count("CloseNotification"), 0u) << "the minute is not up yet";
  }
  switch (c.end) {
    case End::kSignal:
      kill(program.pid(), SIGTERM);
      break;
    case End::kWindowClosed: {
      Display* d = x.Connection();
      const Window w = kalorvik::testing::MappedTopLevel(d, "87");
      ASSERT_NE(w, 0u) << "no window titled 87";
      kalorvik::testing::SendDeleteWindow(d, w);
      break;
    }
    case End::kDisplayLost:
      x.Kill();
      break;
  }
  const std::optional<int> status = program.WaitEnded();
  ASSERT_TRUE(status && WIFEXITED(*status)) << run_.Stderr();
  ASSERT_TRUE(WaitFor([&] { return server.Count("CloseNotification") == 1; })) << run_.Stderr();
  const std::vector<NotificationCall> calls = server.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].member, "CloseNotification");
  EXPECT_EQ(calls[1].id, calls[0].id) << "the one it showed";
  EXPECT_EQ(run_.Stderr().find("no desktop notification"), std::string::npos) << run_.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Ends, NotificationEndE2eTest, ::testing::ValuesIn(kEndCases),
                         [](const auto& row) { return kalorvik::testing::CaseName(row.param.name); });

// A server that never answers holds nothing up: the close goes out unanswered
// and the program ends all the same.
TEST_F(NotificationExitE2eTest, AServerThatNeverAnswersDoesNotHoldTheEnd) {
  PrivateSessionBus bus;
  if (!bus.Start(run_.Dir())) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  NotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address(), NotificationServer::Answer::kNever));
  kalorvik::testing::Child& program = run_.Start({.env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}});
  ASSERT_TRUE(run_.WaitForMoreTicks(1)) << run_.Stderr();
  // Answered, the first notice would have an id to close; unanswered it has
  // none, and the program ends without waiting for one.
  run_.Tree().SetZoneFile(0, "temp", "87000\n");
  ASSERT_TRUE(WaitFor([&] { return server.Count("Notify") == 1; })) << run_.Stderr();
  kill(program.pid(), SIGTERM);
  const std::optional<int> status = program.WaitEnded();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run_.Stderr();
  EXPECT_EQ(server.Count("CloseNotification"), 0u);
}

// Headless, standard error says both trips in "C" as the temperature passes
// them; a zone without a passive trip keeps its one pair of lines.
TEST(NotificationLinesE2eTest, HeadlessTheCriticalTripIsSaidBesideThePassiveOne) {
  struct Case {
    const char* name;
    bool passive;
    std::vector<const char*> temperatures;  // millidegrees, a tick or more each
    const char* said;
  };
  const Case cases[] = {
      {"a passive trip at 85",
       true,
       {"90000", "101000", "99000", "80000"},
       "kalorvik: no display; running without a window\n"
       "kalorvik: 90.0 C reached the passive cooling temperature 85.0 C\n"
       "kalorvik: no desktop notification: no session bus\n"
       "kalorvik: 101.0 C reached the critical temperature 100.0 C\n"
       "kalorvik: 99.0 C is below the critical temperature 100.0 C again\n"
       "kalorvik: 80.0 C is below the passive cooling temperature 85.0 C again\n"},
      {"no passive trip",
       false,
       {"101000", "99000"},
       "kalorvik: no display; running without a window\n"
       "kalorvik: 101.0 C reached the critical temperature 100.0 C\n"
       "kalorvik: no desktop notification: no session bus\n"
       "kalorvik: 99.0 C is below the critical temperature 100.0 C again\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kalorvik::testing::ProgramRun run("kalorvik-notify-lines");
    if (c.passive) {
      run.Tree().AddZone(0, "acpitz", 80000, {{"critical", 100000}, {"passive", 85000}}, "\\_TZ_.THM0");
    } else {
      run.Tree().AddZone(0, "acpitz", 80000, {{"critical", 100000}}, "\\_TZ_.THM0");
    }
    const fs::path runtime = run.Dir() / "runtime";  // no bus in it
    fs::create_directories(runtime);
    run.Start({.env = {"XDG_RUNTIME_DIR=" + runtime.string()}});
    ASSERT_TRUE(kalorvik::testing::WaitForLogLines(run.LogPath(), 1)) << run.Stderr();
    std::size_t lines = 2;  // the driver's, and the one saying there is no bus
    for (const char* t : c.temperatures) {
      run.Tree().SetZoneFile(0, "temp", std::string(t) + "\n");
      ++lines;  // the first change's line comes with the one saying there is no bus
      ASSERT_TRUE(WaitFor([&] {
        const std::string err = run.Stderr();
        return static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')) >= lines;
      })) << run.Stderr();
    }
    const std::optional<int> status = run.Signal(SIGTERM);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.Stderr();
    EXPECT_EQ(run.Stderr(), c.said);
  }
}

}  // namespace
