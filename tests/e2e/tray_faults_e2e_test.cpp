// Watchers and hosts that work against the tray item: one that never
// answers, refuses, or goes; a flood of Activate calls; a host reading the
// properties in a loop. The log goes on every second, at most one line says
// what failed, and the program's memory does not grow.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "log_lines.h"
#include "notification_server.h"
#include "program_run.h"
#include "status_notifier_watcher.h"

namespace {

using kalorvik::testing::ItemHost;
using kalorvik::testing::PrivateSessionBus;
using kalorvik::testing::StatusNotifierWatcher;
using kalorvik::testing::WaitFor;

// Each row of a table runs as a test of its own.
template <typename Row>
class TrayFaults : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}}, "\\_TZ_.THM0");
  }
  // The program's resident memory in kB.
  long Resident() {
    std::ifstream status("/proc/" + std::to_string(run_.Program().pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-tray-faults"};
};

enum class Then { kNothing, kVanish };
struct WatcherCase {
  const char* name;
  StatusNotifierWatcher::Answer answer;
  Then then;  // once the registration has reached the watcher
  const char* said;
};
const WatcherCase kWatcherCases[] = {
    {"never answers", StatusNotifierWatcher::Answer::kNever, Then::kNothing,
     "kalorvik: no tray item: no answer from the status notifier watcher within 5 s\n"},
    {"answers an error", StatusNotifierWatcher::Answer::kError, Then::kNothing,
     "kalorvik: no tray item: the status notifier watcher refused the call "
     "(org.kde.StatusNotifierWatcher.Error.Refused)\n"},
    // A watcher that goes is a panel restarting: nothing to say.
    {"vanishes before answering", StatusNotifierWatcher::Answer::kNever, Then::kVanish, ""},
    {"vanishes once it has the item", StatusNotifierWatcher::Answer::kReply, Then::kVanish, ""},
};

using TrayWatcherFaultsE2eTest = TrayFaults<WatcherCase>;

TEST_P(TrayWatcherFaultsE2eTest, AWatcherThatFailsIsSaidOnceAndTheLogGoesOn) {
  const WatcherCase& c = GetParam();
  const std::filesystem::path dir = run_.Dir() / "bus";
  std::filesystem::create_directories(dir);
  PrivateSessionBus bus;
  if (!bus.Start(dir)) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  kalorvik::testing::NotificationServer notifications;
  ASSERT_TRUE(notifications.Start(bus.Address()));
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Start(bus.Address(), c.answer));
  run_.Start({.env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}});
  ASSERT_TRUE(WaitFor([&] { return watcher.Registered().size() == 1; })) << run_.Stderr();
  const std::size_t then = run_.Ticks();
  if (c.then == Then::kVanish) watcher.Stop();
  if (*c.said) {
    ASSERT_TRUE(WaitFor([&] { return run_.Stderr().find(c.said) != std::string::npos; })) << run_.Stderr();
  }
  ASSERT_TRUE(kalorvik::testing::WaitForLogLines(run_.LogPath(), then + 3)) << run_.Stderr();
  // A change after the failure is the driver's to show; nothing more is said.
  run_.Tree().SetZoneFile(0, "temp", "87000\n");
  ASSERT_TRUE(run_.WaitForMoreTicks(2)) << run_.Stderr();
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM)) << run_.Stderr();
  EXPECT_EQ(run_.Stderr(), std::string("kalorvik: no display; running without a window\n") + c.said +
                               "kalorvik: 87.0 C reached the passive cooling temperature 85.0 C\n");
}

INSTANTIATE_TEST_SUITE_P(Watchers, TrayWatcherFaultsE2eTest, ::testing::ValuesIn(kWatcherCases),
                         [](const auto& row) { return kalorvik::testing::CaseName(row.param.name); });

// Ten thousand Activate calls a second, or a host reading every property
// as fast as it is answered: the ticks keep their second, memory stays.
enum class Flood { kActivate, kProperties };
using TrayFloodE2eTest = TrayFaults<Flood>;

TEST_P(TrayFloodE2eTest, FloodsOfCallsHoldNothingUp) {
  const Flood flood = GetParam();
  const std::filesystem::path dir = run_.Dir() / (flood == Flood::kActivate ? "activate" : "properties");
  std::filesystem::create_directories(dir);
  PrivateSessionBus bus;
  if (!bus.Start(dir)) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Start(bus.Address()));
  run_.Start({.env = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}});
  ASSERT_TRUE(WaitFor([&] { return watcher.Registered().size() == 1; })) << run_.Stderr();
  const std::string item = watcher.Registered()[0];
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::thread flooder([&] {
    ItemHost host;
    if (!host.Open(bus.Address())) return;
    while (!stop.load()) {
      if (flood == Flood::kActivate) {
        host.Flood(item, "Activate", 100);  // about ten thousand a second
        calls += 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else if (host.GetAll(item)) {
        ++calls;
      }
    }
  });
  ASSERT_TRUE(run_.WaitForMoreTicks(2)) << run_.Stderr();
  const long before = Resident();
  const std::size_t start = run_.Ticks();
  ASSERT_TRUE(kalorvik::testing::WaitForLogLines(run_.LogPath(), start + 6)) << run_.Stderr();
  const long after = Resident();
  stop.store(true);
  flooder.join();
  EXPECT_GT(calls.load(), 100);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine; there its leak check
  // at the program's end stands in.
  EXPECT_LT(after - before, 4096) << "resident " << before << " kB, then " << after << " kB";
#else
  (void)before;
  (void)after;
#endif
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM)) << run_.Stderr();
  EXPECT_EQ(run_.Stderr(), "kalorvik: no display; running without a window\n");
}

INSTANTIATE_TEST_SUITE_P(Floods, TrayFloodE2eTest, ::testing::Values(Flood::kActivate, Flood::kProperties),
                         [](const auto& row) { return row.param == Flood::kActivate ? "Activate" : "GetAll"; });

}  // namespace
