// What the panel tray adds to a tick: with neither a watcher nor a tray of
// the driver's (headless, no bus), with a registered item whose degrees stay
// put, and with degrees that change on every tick. Headless, virtual clock,
// the real window procedure and message loop, a session bus and a watcher of
// the benchmark's own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "notification_server.h"
#include "notify_control.h"
#include "program_window.h"
#include "scratch_directory.h"
#include "status_notifier_watcher.h"
#include "sysfs_tree.h"

namespace {

struct Scene {
  kalorvik::testing::SysfsTree tree;
  kalorvik::testing::ScratchDirectory dir{"kalorvik-tray-bench"};
  kalorvik::testing::PrivateSessionBus bus;
  kalorvik::testing::StatusNotifierWatcher watcher;

  Scene() {
    tree.AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}}, "\\_TZ_.THM0");
    setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1);
    dir.Enter();
    if (!bus.Start(dir.Path()) || !watcher.Start(bus.Address())) std::abort();
  }
};

using kalorvik::bench::CreateWindowOnce;
using kalorvik::bench::RunOneTick;
using kalorvik::bench::TheScene;

// The tray as at the program's start, on the bus or without one.
void StartTray(bool bus) {
  kalorvik::notify::ResetNotifications();
  kalorvik::notify::UseSessionBusAddress(bus ? TheScene<Scene>().bus.Address() : "");
  TheScene<Scene>().tree.SetZoneFile(0, "temp", "45000\n");
}

// Ticks until the watcher has the item (the watcher's answer comes from
// another process: real time passes between the ticks).
void Registered(std::size_t count) {
  while (TheScene<Scene>().watcher.Registered().size() < count) {
    RunOneTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Neither a watcher nor a tray of the driver's: the tray's part of the tick
// is a comparison of what it shows.
void BM_TickWithNoTray(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  StartTray(false);
  RunOneTick();
  for (auto _ : state) RunOneTick();
}
BENCHMARK(BM_TickWithNoTray)->MeasureProcessCPUTime();

// A registered item and a steady temperature: nothing is sent.
void BM_SteadyTickWithAnItem(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  StartTray(true);
  Registered(TheScene<Scene>().watcher.Registered().size() + 1);
  const std::size_t signals = TheScene<Scene>().watcher.Signals().size();
  for (auto _ : state) RunOneTick();
  // Let anything sent reach the watcher before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (TheScene<Scene>().watcher.Signals().size() != signals) state.SkipWithError("a steady tick sent a signal");
}
BENCHMARK(BM_SteadyTickWithAnItem)->MeasureProcessCPUTime();

// Whole degrees that change on every tick: NewIcon and NewToolTip each time,
// the icon drawn again only when a host asks for it.
void BM_TickWhoseDegreesChange(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  StartTray(true);
  Registered(TheScene<Scene>().watcher.Registered().size() + 1);
  bool high = false;
  for (auto _ : state) {
    state.PauseTiming();
    high = !high;
    TheScene<Scene>().tree.SetZoneFile(0, "temp", high ? "46000\n" : "45000\n");
    state.ResumeTiming();
    RunOneTick();
  }
}
BENCHMARK(BM_TickWhoseDegreesChange)->MeasureProcessCPUTime();

}  // namespace
