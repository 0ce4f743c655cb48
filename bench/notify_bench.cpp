// What the desktop notification adds to a tick, against a notification
// server that never answers (the worst peer: nothing ever completes): the
// tick at a change, which connects and sends, and the ticks after it while
// the call waits for its answer. Headless, virtual clock, the real window
// procedure and message loop, a session bus of the benchmark's own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "client_window.h"
#include "notification_server.h"
#include "notify_control.h"
#include "notify_state.h"
#include "tray_state.h"
#include "platform_testing.h"
#include "program_window.h"
#include "scratch_directory.h"
#include "shell_state.h"
#include "sysfs_tree.h"
#include "thermal_sensor.h"
#include "thermal_sensor_state.h"
#include "thread_info.h"

namespace {

// One ACPI zone above its passive trip, a directory for the log and the bus,
// the bus and a server on it that never answers.
struct Scene {
  kalorvik::testing::SysfsTree tree;
  kalorvik::testing::ScratchDirectory dir{"kalorvik-notify-bench"};
  kalorvik::testing::PrivateSessionBus bus;
  kalorvik::testing::NotificationServer server;

  Scene() {
    tree.AddZone(0, "acpitz", 87000, {{"critical", 95000}, {"passive", 85000}}, "\\_TZ_.THM0");
    setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1);
    dir.Enter();
    if (!bus.Start(dir.Path()) || !server.Start(bus.Address(), kalorvik::testing::NotificationServer::Answer::kNever))
      std::abort();
    // Headless, every change writes its line on standard error: still
    // written, but not shown.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
  }
};

using kalorvik::bench::CreateWindowOnce;
using kalorvik::bench::RunOneTick;
using kalorvik::bench::TheScene;

// A fresh start for the notification: no connection, nothing shown, and the
// attention step about to see the trip reached again.
void ForgetNotification() {
  kalorvik::notify::ResetNotifications();
  // The tray's item would start again with the connection: tray_bench's.
  kalorvik::notify::Tray().off = true;
  kalorvik::notify::UseSessionBusAddress(TheScene<Scene>().bus.Address());
  ShellState.attention = false;
  ShellState.escalated = false;
}

// The tick at which the trip is reached: connecting (sd-bus already loaded,
// as after the program's first change) and sending Notify, without waiting.
void BM_TickThatNotifies(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  ForgetNotification();
  RunOneTick();  // loads the library once
  for (auto _ : state) {
    state.PauseTiming();
    ForgetNotification();
    state.ResumeTiming();
    RunOneTick();
  }
}
BENCHMARK(BM_TickThatNotifies);

// Ticks while the Notify call waits for an answer that never comes: the
// loop's turn over the connection, then the tick as without a bus.
void BM_TickWhileTheCallWaits(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  ForgetNotification();
  RunOneTick();
  for (auto _ : state) {
    if (!kalorvik::notify::State().call) {
      // After 5 s the call is given up; start another.
      state.PauseTiming();
      ForgetNotification();
      RunOneTick();
      state.ResumeTiming();
    }
    RunOneTick();
  }
}
BENCHMARK(BM_TickWhileTheCallWaits);

// The same ticks without a bus, for comparison.
void BM_TickWithoutABus(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  kalorvik::notify::ResetNotifications();
  kalorvik::notify::Tray().off = true;
  kalorvik::notify::UseSessionBusAddress("");
  for (auto _ : state) RunOneTick();
}
BENCHMARK(BM_TickWithoutABus);

}  // namespace
