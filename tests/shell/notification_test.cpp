// The attention step's desktop notification on a session bus of the test's
// own, on the virtual clock: the calls and their arguments as the
// temperature crosses the trips and falls back, and the once-a-minute rule
// while it hovers at a trip.
#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <vector>

#include "notification_server.h"
#include "program_fixture.h"

namespace kalorvik::testing {
namespace {

struct Expected {
  const char* member;
  std::uint32_t replacesId;  // Notify; CloseNotification: the id closed
  const char* body;          // Notify, before the time it says
  int urgency;               // Notify
};

class NotificationTest : public ProgramTest {
 protected:
  // False (with the test skipped) when there is no dbus-daemon.
  bool StartBus() {
    if (!bus_.Start(dir_)) return false;
    EXPECT_TRUE(server_.Start(bus_.Address()));
    kalorvik::pmtest::UseSessionBus(bus_.Address());
    return true;
  }

  void Ticks(HACPI zone, double current, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      acpi_->SetInteger(zone, "_TMP", TenthsKelvin(current));
      RunTicks(1);
      ASSERT_TRUE(kalorvik::pmtest::NotificationsSettled()) << "the server did not answer";
    }
  }

  PrivateSessionBus bus_;
  NotificationServer server_;
};

TEST_F(NotificationTest, CrossingEscalatingAndFallingBackChangeTheOneNotification) {
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  HACPI zone = AddZone(80.0, 95.0, 85.0, 70.0);
  CreateWindow();
  ::testing::internal::CaptureStderr();
  const std::string before = LocalHourMinute();
  Ticks(zone, 80.0, 1);
  Ticks(zone, 87.0, 1);
  Ticks(zone, 96.0, 1);  // the escalation goes at once
  Ticks(zone, 90.0, 1);  // back to the passive trip: waits for the minute
  const std::size_t beforeTheMinute = server_.Calls().size();
  Ticks(zone, 90.0, 59);
  Ticks(zone, 80.0, 1);  // below every trip: closed once the minute is up
  const std::size_t beforeTheClose = server_.Calls().size();
  Ticks(zone, 80.0, 60);
  const std::string after = LocalHourMinute();
  EXPECT_EQ(beforeTheMinute, 2u);
  EXPECT_EQ(beforeTheClose, 3u);

  const Expected expected[] = {
      {"Notify", 0, "87.0 °C reached the passive cooling temperature 85.0 °C", 1},
      {"Notify", 1, "96.0 °C reached the critical temperature 95.0 °C", 2},
      {"Notify", 1, "90.0 °C is below the critical temperature 95.0 °C again", 1},
      {"CloseNotification", 1, "", 0},
  };
  const std::vector<NotificationCall> calls = server_.Calls();
  ASSERT_EQ(calls.size(), std::size(expected));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    const NotificationCall& call = calls[i];
    const Expected& e = expected[i];
    EXPECT_EQ(call.member, e.member);
    if (call.member == "CloseNotification") {
      EXPECT_EQ(call.id, e.replacesId);
      continue;
    }
    EXPECT_EQ(call.appName, "Kalorvik");
    EXPECT_EQ(call.replacesId, e.replacesId);
    EXPECT_EQ(call.appIcon, "kalorvik");
    EXPECT_EQ(call.summary, "Kalorvik");
    EXPECT_TRUE(SaidAt(call.body, e.body, before, after));
    EXPECT_TRUE(call.actions.empty());
    EXPECT_EQ(call.hints,
              (std::vector<std::string>{"urgency=y:" + std::to_string(e.urgency), "desktop-entry=s:kalorvik"}));
    EXPECT_EQ(call.expireTimeout, -1);
  }
  // Headless, standard error has the lines of the two trips in "C" and nothing more.
  const std::string name = program_invocation_short_name;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            name + ": 87.0 C reached the passive cooling temperature 85.0 C\n" + name +
                ": 96.0 C reached the critical temperature 95.0 C\n" + name +
                ": 90.0 C is below the critical temperature 95.0 C again\n" + name +
                ": 80.0 C is below the passive cooling temperature 85.0 C again\n");
}

// A bus but no libsystemd: said once, then the program as without a bus.
TEST_F(NotificationTest, WithoutTheBusLibraryItSaysSoOnce) {
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  kalorvik::pmtest::FailLibraryLoad("libsystemd.so.0");
  HACPI zone = AddZone(80.0, 95.0, 85.0, 70.0);
  CreateWindow();
  ::testing::internal::CaptureStderr();
  Ticks(zone, 87.0, 1);
  Ticks(zone, 80.0, 61);
  Ticks(zone, 87.0, 61);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The platform names the program as it runs: here the test.
  const std::string said = std::string(program_invocation_short_name) +
                           ": no desktop notification: libsystemd.so.0: cannot open shared object file (refused "
                           "by the test controls)\n";
  const std::string name = program_invocation_short_name;
  EXPECT_EQ(err, name + ": 87.0 C reached the passive cooling temperature 85.0 C\n" + said + name +
                     ": 80.0 C is below the passive cooling temperature 85.0 C again\n" + name +
                     ": 87.0 C reached the passive cooling temperature 85.0 C\n");
  EXPECT_TRUE(server_.Calls().empty());
}

// Three minutes of a temperature crossing a trip on every tick.
TEST_F(NotificationTest, HoveringAtATripNotifiesAtMostOnceAMinute) {
  struct Case {
    const char* name;
    bool passive;  // a passive trip at 85 beside the critical one at 95
    double low, high;
  };
  const Case cases[] = {
      {"at the passive trip", true, 84.9, 85.0},
      {"at the critical trip without a passive one", false, 94.9, 95.0},
      {"at the critical trip above the passive one", true, 94.9, 95.0},
  };
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kalorvik::pmtest::Reset();
    kalorvik::pmtest::UseSessionBus(bus_.Address());
    ResetProgramState();
    acpi_.reset();
    acpi_ = std::make_unique<ScriptedNamespace>();
    HACPI zone = acpi_->AddZone("THM0");
    acpi_->SetInteger(zone, "_CRT", TenthsKelvin(95.0));
    if (c.passive) acpi_->SetInteger(zone, "_PSV", TenthsKelvin(85.0));
    CreateWindow();
    const std::size_t before = server_.Count("Notify");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 90; ++i) {
      Ticks(zone, c.high, 1);
      Ticks(zone, c.low, 1);
    }
    ::testing::internal::GetCapturedStderr();
    const std::size_t notified = server_.Count("Notify") - before;
    EXPECT_GE(notified, 1u);
    EXPECT_LE(notified, 3u);
  }
}

}  // namespace
}  // namespace kalorvik::testing
