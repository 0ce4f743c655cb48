// What one refresh of the window costs, whole and in its parts: the tick
// through the real window procedure and message loop (headless, virtual
// clock) over a sysfs tree of two zones, the periodic sensor read, and one
// log line appended.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "client_window.h"
#include "crt.h"
#include "platform_testing.h"
#include "program_window.h"
#include "scratch_directory.h"
#include "shell_state.h"
#include "sysfs_tree.h"
#include "temperature_log.h"
#include "thermal_sensor.h"
#include "thermal_sensor_state.h"
#include "thread_info.h"

namespace {

// Two ACPI zones as the kernel shows them, and a fresh directory for the
// log; made once for the whole program and removed at its end.
struct Scene {
  kalorvik::testing::SysfsTree tree;
  kalorvik::testing::ScratchDirectory logDir{"kalorvik-bench"};

  Scene() {
    tree.AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}}, "\\_TZ_.THM0");
    tree.AddZone(1, "acpitz", 39500, {{"critical", 105000}, {"passive", 90000}}, "\\_TZ_.THM1");
    tree.AddProcessor(0, "\\_SB_.CPUS.C000");
    tree.AddFan(2, "\\_SB_.FAN0");
    tree.Bind(0, 0, 1);
    tree.Bind(0, 2, 2);
    setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1);
    logDir.Enter();
  }
};

using kalorvik::bench::CreateWindowOnce;
using kalorvik::bench::DiscoverQuietly;
using kalorvik::bench::RunOneTick;
using kalorvik::bench::TheScene;

// The sensor discovered afresh over another tree on the virtual clock, while
// it lives; the scene's tree again for the benchmarks after.
class SensorOver {
 public:
  explicit SensorOver(const kalorvik::testing::SysfsTree& tree) {
    TheScene<Scene>();
    kalorvik::pmtest::UseVirtualClock();
    setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1);
    SensorState = ThermalSensorState{};
    DiscoverQuietly();
  }
  ~SensorOver() { setenv("KALORVIK_SYSFS_ROOT", TheScene<Scene>().tree.Root().c_str(), 1); }
  SensorOver(const SensorOver&) = delete;
  SensorOver& operator=(const SensorOver&) = delete;
};

// Timer message to the blit on the client window: placement or raise,
// sensor, interval, log line, picture, title and the copy into the window.
void BM_RefreshTick(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  RunOneTick();  // the first tick places and shows the frame
  for (auto _ : state) RunOneTick();
}
BENCHMARK(BM_RefreshTick)->MeasureProcessCPUTime();

// The sensor after discovery: four values read afresh from their files.
void BM_ReadThermalZonesPeriodic(benchmark::State& state) {
  TheScene<Scene>();
  SensorState = ThermalSensorState{};
  DiscoverQuietly();
  ThermalReadings readings = {};
  double period = 0.0;
  for (auto _ : state) {
    ReadThermalZones(&readings, &period);
    benchmark::DoNotOptimize(readings);
  }
}
BENCHMARK(BM_ReadThermalZonesPeriodic)->MeasureProcessCPUTime();

// One log line: open for appending, one write, close.
void BM_LogAppend(benchmark::State& state) {
  TheScene<Scene>();
  const char line[] = "39.5 32.0 30.0 35.0 07.03.2006 14:05:09\n";
  for (auto _ : state) {
    CRTFILE* file = CrtOpenAppend("bench.log");
    if (file == nullptr) std::abort();
    CrtWriteText(file, line);
    CrtClose(file);
  }
}
BENCHMARK(BM_LogAppend)->MeasureProcessCPUTime();

// The log's whole hand-off: time stamp, the line appended, the picture drawn.
void BM_LogAndDrawReadings(benchmark::State& state) {
  CreateWindowOnce<Scene>();
  RunOneTick();  // sizes the image buffer
  const ThermalReadings readings = {39.5, 32.0, 30.0, 35.0};
  for (auto _ : state) benchmark::DoNotOptimize(LogAndDrawReadings(51, 100, &readings));
}
BENCHMARK(BM_LogAndDrawReadings)->MeasureProcessCPUTime();

// The sensor after discovery over an AMD desktop's tree (the CPU's hwmon
// chip beside a disk's and a graphics card's): 0, the chip there; 1, the chip
// gone and the clock 2 s on at every read, so that each read looks at the
// tree again (the most it can); 2, the chip gone between two looks.
void BM_ReadHwmonChipPeriodic(benchmark::State& state) {
  static kalorvik::testing::SysfsTree chips;
  const auto addChip = [] { chips.AddHwmon(2, "k10temp", "pci0000:00/0000:00:18.3/hwmon", {{1, 41250, "Tctl"}}); };
  static const bool made = [&] {
    chips.AddHwmon(0, "nvme", "pci0000:00/0000:00:01.2/0000:01:00.0/nvme/nvme0", {{1, 35850, "Composite"}});
    chips.AddHwmon(7, "amdgpu", "pci0000:00/0000:00:03.1/0000:0b:00.0/hwmon", {{1, 50000, "edge"}});
    addChip();
    return true;
  }();
  benchmark::DoNotOptimize(made);
  const SensorOver over(chips);
  ThermalReadings readings = {};
  double period = 0.0;
  ReadThermalZones(&readings, &period);
  const bool gone = state.range(0) != 0;
  const bool looks = state.range(0) == 1;
  if (gone) {
    chips.RemoveHwmon(2);
    ReadThermalZones(&readings, &period);  // said once, and the first look
  }
  for (auto _ : state) {
    if (looks) kalorvik::pmtest::AdvanceClock(2000);
    ReadThermalZones(&readings, &period);
    benchmark::DoNotOptimize(readings);
  }
  if (gone) addChip();
}
BENCHMARK(BM_ReadHwmonChipPeriodic)->Arg(0)->Arg(1)->Arg(2)->MeasureProcessCPUTime();

// The sensor over a tree without any sensor, which walks again at every
// read: 0, between two looks; 1, the clock 2 s on, so that each walk looks.
void BM_ReadWithoutSensor(benchmark::State& state) {
  static kalorvik::testing::SysfsTree bare;
  static const bool made = [] {
    bare.AddZone(0, "iwlwifi_1", 38000);
    bare.AddHwmon(0, "nvme", "pci0000:00/0000:00:01.2/0000:01:00.0/nvme/nvme0", {{1, 35850, "Composite"}});
    return true;
  }();
  benchmark::DoNotOptimize(made);
  const SensorOver over(bare);
  const bool looks = state.range(0) == 1;
  ThermalReadings readings = {};
  double period = 0.0;
  for (auto _ : state) {
    if (looks) kalorvik::pmtest::AdvanceClock(2000);
    ReadThermalZones(&readings, &period);
    benchmark::DoNotOptimize(readings);
  }
}
BENCHMARK(BM_ReadWithoutSensor)->Arg(0)->Arg(1)->MeasureProcessCPUTime();

}  // namespace
