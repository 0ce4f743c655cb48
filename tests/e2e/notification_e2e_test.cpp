// The desktop notification as a user meets it: the built program, headless,
// on a session bus of the test's own with a notification server that
// records every call, or with no bus, no server or a server that never
// answers.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "log_lines.h"
#include "notification_server.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::CaseName;
using kalorvik::testing::NotificationCall;
using kalorvik::testing::NotificationServer;
using kalorvik::testing::PrivateSessionBus;
using kalorvik::testing::ReadFile;
using kalorvik::testing::WaitFor;

const std::vector<std::string> kHints(int urgency) {
  return {"urgency=y:" + std::to_string(urgency), "desktop-entry=s:kalorvik"};
}

// `body`: the text before the time it says, from `before` to `after`.
void ExpectNotify(const NotificationCall& call, std::uint32_t replaces, const std::string& body, int urgency,
                  const std::string& before, const std::string& after) {
  EXPECT_EQ(call.member, "Notify");
  EXPECT_EQ(call.appName, "Kalorvik");
  EXPECT_EQ(call.replacesId, replaces);
  EXPECT_EQ(call.appIcon, "kalorvik");
  EXPECT_EQ(call.summary, "Kalorvik");
  EXPECT_TRUE(kalorvik::testing::SaidAt(call.body, body, before, after));
  EXPECT_TRUE(call.actions.empty());
  EXPECT_EQ(call.hints, kHints(urgency));
  EXPECT_EQ(call.expireTimeout, -1);
}

class NotificationE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 80000, {{"critical", 95000}, {"passive", 85000}}, "\\_TZ_.THM0");
  }

  // Whether the running program has libsystemd mapped.
  bool LoadedBusLibrary() {
    return ReadFile("/proc/" + std::to_string(run_.Program().pid()) + "/maps").find("libsystemd") != std::string::npos;
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-notify"};
};

// Crossing the passive trip, then the critical one: one notification, then
// its replacement at once, whichever way the bus is found, headless and with
// a window.
TEST_F(NotificationE2eTest, TheTripAndTheEscalationAreNotifiedWithTheirArguments) {
  struct Case {
    const char* name;
    bool byAddress;  // DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus
    bool underX;
  };
  const Case cases[] = {
      {"DBUS_SESSION_BUS_ADDRESS", true, false}, {"XDG_RUNTIME_DIR", false, false}, {"with-a-window", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = run_.Dir() / c.name;
    fs::create_directories(dir);
    PrivateSessionBus bus;
    if (!bus.Start(dir)) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    NotificationServer server;
    ASSERT_TRUE(server.Start(bus.Address()));
    kalorvik::testing::PrivateXServer x;
    if (c.underX && !x.Start(dir, XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
    run_.Tree().SetZoneFile(0, "temp", "80000\n");
    std::vector<std::string> env = {c.byAddress ? "DBUS_SESSION_BUS_ADDRESS=" + bus.Address()
                                                : "XDG_RUNTIME_DIR=" + dir.string()};
    if (c.underX) env.push_back("DISPLAY=" + x.Name());
    run_.Start({.env = env});
    ASSERT_TRUE(run_.WaitForMoreTicks(1)) << run_.Stderr();

    const std::string before = kalorvik::testing::LocalHourMinute();
    run_.Tree().SetZoneFile(0, "temp", "87000\n");
    ASSERT_TRUE(WaitFor([&] { return server.Calls().size() >= 1; })) << run_.Stderr();
    run_.Tree().SetZoneFile(0, "temp", "96000\n");
    ASSERT_TRUE(WaitFor([&] { return server.Calls().size() >= 2; })) << run_.Stderr();
    const std::string after = kalorvik::testing::LocalHourMinute();
    const std::vector<NotificationCall> calls = server.Calls();
    ASSERT_EQ(calls.size(), 2u);
    ExpectNotify(calls[0], 0, "87.0 °C reached the passive cooling temperature 85.0 °C", 1, before, after);
    ExpectNotify(calls[1], calls[0].id, "96.0 °C reached the critical temperature 95.0 °C", 2, before, after);
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
    if (c.underX) {
      EXPECT_EQ(run_.Stderr(), "") << "nothing to say with a window";
    } else {
      EXPECT_EQ(run_.Stderr(),
                "kalorvik: no display; running without a window\n"
                "kalorvik: 87.0 C reached the passive cooling temperature 85.0 C\n"
                "kalorvik: 96.0 C reached the critical temperature 95.0 C\n")
          << "the headless lines of both trips";
    }
  }
}

TEST_F(NotificationE2eTest, WithoutAChangeNothingIsLoadedOrSent) {
  PrivateSessionBus bus;
  if (!bus.Start(run_.Dir())) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  NotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  // The tray's item would open the bus at start.
  run_.Start({.env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), "KALORVIK_TRAY=off"}});
  ASSERT_TRUE(run_.WaitForMoreTicks(3)) << run_.Stderr();
  EXPECT_FALSE(LoadedBusLibrary());
  EXPECT_TRUE(server.Calls().empty());
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

// Headless without a session bus there is nobody to tell: nothing is loaded,
// and standard error says so once, at the first change.
TEST_F(NotificationE2eTest, WithoutASessionBusNothingIsLoadedAndItIsSaidOnce) {
  const fs::path runtime = run_.Dir() / "runtime";  // a runtime directory without a bus
  fs::create_directories(runtime);
  run_.Start({.env = {"XDG_RUNTIME_DIR=" + runtime.string()}});
  ASSERT_TRUE(run_.WaitForMoreTicks(1)) << run_.Stderr();
  run_.Tree().SetZoneFile(0, "temp", "87000\n");
  ASSERT_TRUE(WaitFor([&] { return run_.Stderr().find("reached") != std::string::npos; })) << run_.Stderr();
  ASSERT_TRUE(run_.WaitForMoreTicks(2)) << run_.Stderr();
  EXPECT_FALSE(LoadedBusLibrary());
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  EXPECT_EQ(run_.Stderr(),
            "kalorvik: no display; running without a window\n"
            "kalorvik: 87.0 C reached the passive cooling temperature 85.0 C\n"
            "kalorvik: no desktop notification: no session bus\n");
}

// No server on the bus, a server that never answers, a bus that hangs: said
// once, and the ticks go on, their log lines coming while the call waits.
enum class Peer { kNoServer, kSilentServer, kFrozenBus };
struct Unanswered {
  const char* name;
  Peer peer;
  const char* said;
};
const Unanswered kUnanswered[] = {
    {"no server", Peer::kNoServer,
     "kalorvik: no desktop notification: no notification server on the session bus "
     "(org.freedesktop.DBus.Error.ServiceUnknown)\n"},
    {"a server that never answers", Peer::kSilentServer,
     "kalorvik: no desktop notification: no answer from the notification server within 5 s\n"},
    {"a bus that never answers", Peer::kFrozenBus,
     "kalorvik: no desktop notification: no answer from the notification server within 5 s\n"},
};
// Shown when a row fails.
void PrintTo(const Unanswered& c, std::ostream* out) {
  *out << c.name;
}

class UnansweredNotificationE2eTest : public NotificationE2eTest, public ::testing::WithParamInterface<Unanswered> {};

TEST_P(UnansweredNotificationE2eTest, WithoutAnAnsweringServerItSaysSoOnceAndTicksOn) {
  const Unanswered& c = GetParam();
  const fs::path dir = run_.Dir() / ("bus-" + std::to_string(static_cast<int>(c.peer)));
  fs::create_directories(dir);
  PrivateSessionBus bus;
  if (!bus.Start(dir)) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  NotificationServer server;
  if (c.peer == Peer::kSilentServer) {
    ASSERT_TRUE(server.Start(bus.Address(), NotificationServer::Answer::kNever));
  }
  if (c.peer == Peer::kFrozenBus) bus.Freeze();
  run_.Tree().SetZoneFile(0, "temp", "80000\n");
  run_.Start({.env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}});
  ASSERT_TRUE(run_.WaitForMoreTicks(1)) << run_.Stderr();

  run_.Tree().SetZoneFile(0, "temp", "87000\n");
  ASSERT_TRUE(WaitFor([&] { return run_.Stderr().find("reached") != std::string::npos; })) << run_.Stderr();
  const std::size_t atCrossing = run_.Ticks();
  ASSERT_TRUE(WaitFor([&] { return run_.Stderr().find(c.said) != std::string::npos; })) << run_.Stderr();
  if (c.peer != Peer::kNoServer) {
    // Five seconds unanswered: a tick that waited for the answer would have
    // logged nothing meanwhile.
    EXPECT_GE(run_.Ticks(), atCrossing + 3);
  }
  ASSERT_TRUE(run_.WaitForMoreTicks(2)) << run_.Stderr();
  run_.Tree().SetZoneFile(0, "temp", "80000\n");
  ASSERT_TRUE(WaitFor([&] { return run_.Stderr().find("below") != std::string::npos; })) << run_.Stderr();
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  const std::string err = run_.Stderr();
  const std::size_t first = err.find("no desktop notification");
  EXPECT_EQ(err.find("no desktop notification", first + 1), std::string::npos) << "said more than once:\n" << err;
}

INSTANTIATE_TEST_SUITE_P(Peers, UnansweredNotificationE2eTest, ::testing::ValuesIn(kUnanswered),
                         [](const ::testing::TestParamInfo<Unanswered>& row) { return CaseName(row.param.name); });

}  // namespace
