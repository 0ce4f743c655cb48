// The report and readings on machines without ACPI zones, through the real
// namespace: the CPU's thermal zones first, else its hwmon chips, else
// nothing, and an ACPI zone, when there is one, alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "sensor_fixture.h"
#include "sysfs_tree.h"

using kalorvik::testing::SysfsTree;

namespace {

// One row of the table: build fills an empty tree, report is the exact standard output of the
// first read, and readings must come back from both reads.
struct Machine {
  const char* what;
  std::function<void(SysfsTree&)> build;
  const char* report;
  ThermalReadings readings;
};

const Machine kMachines[] = {
    {"Intel laptop without ACPI zones",
     [](SysfsTree& t) {
       t.AddZone(0, "iwlwifi_1", 38000);
       // Trips of 0 count as absent: no passive line is printed and the reading stays 0.0.
       t.AddZone(1, "x86_pkg_temp", 52000, {{"passive", 0}, {"passive", 0}});
       t.AddZone(2, "pch_cannonlake", 47000, {{"critical", 115000}});
       t.AddCoretemp(3);
     },
     "Thermal zone \"TZ01\"\n"
     "   Current temperature: 52 C ( 3252 K * 10)\n",
     {52.0, 0.0, 0.0, 0.0}},
    {"two packages: the later one's values",
     [](SysfsTree& t) {
       t.AddZone(1, "x86_pkg_temp", 52000, {{"passive", 0}, {"passive", 0}});
       // 61500 is handed out as 61.5 but printed as 61, with 615 + 2732 = 3347 tenths of kelvin.
       // The 95000 trip gives 950 + 2732 = 3682.
       t.AddZone(3, "x86_pkg_temp", 61500, {{"passive", 95000}, {"passive", 0}});
       t.AddCoretemp(3);
     },
     "Thermal zone \"TZ01\"\n"
     "   Current temperature: 52 C ( 3252 K * 10)\n"
     "Thermal zone \"TZ03\"\n"
     "   Current temperature: 61 C ( 3347 K * 10)\n"
     "   Passive List has 0 elements\n"
     "   Passive cooling temperature: 95 C ( 3682 K * 10 )\n",
     {61.5, 0.0, 95.0, 0.0}},
    {"an ACPI zone beside x86_pkg_temp and coretemp",
     [](SysfsTree& t) {
       t.AddZone(0, "x86_pkg_temp", 52000, {{"passive", 0}});
       // The label TZ00 comes from the ACPI path, not from the zone's number 1, which would have
       // given TZ01.
       t.AddZone(1, "acpitz", 27800, {{"critical", 119000}}, "\\_TZ_.TZ00");
       t.AddCoretemp(3);
     },
     "Thermal zone \"TZ00\"\n"
     "   Current temperature: 27 C ( 3010 K * 10)\n"
     "   Critical temperature: 119 C ( 3922 K * 10)\n",
     {27.8, 119.0, 0.0, 0.0}},
    {"hwmon chips only",
     [](SysfsTree& t) {
       t.AddHwmon(0, "nvme", "pci0000:00/0000:00:01.2/0000:01:00.0/nvme/nvme0",
                  {{1, 35850, "Composite", 84850, 84850}});
       // Only this chip is reported, as HW02 after its number; the nvme chip beside it is passed
       // over.
       t.AddCoretemp(2);
     },
     "Thermal zone \"HW02\"\n"
     "   Current temperature: 45 C ( 3182 K * 10)\n"
     "   Critical temperature: 100 C ( 3732 K * 10)\n"
     "   Active cooling temperature: 80 C ( 3532 K * 10 )\n",
     {45.0, 100.0, 0.0, 80.0}},
    {"neither",
     [](SysfsTree& t) {
       t.AddZone(0, "iwlwifi_1", 38000);
       t.AddHwmon(0, "nvme", "pci0000:00/0000:00:01.2/0000:01:00.0/nvme/nvme0", {{1, 35850}});
     },
     "",
     {0.0, 0.0, 0.0, 0.0}},
};

TEST_F(SensorTest, MachinesWithoutAcpiZonesReportTheCpusSensors) {
  for (const Machine& machine : kMachines) {
    SCOPED_TRACE(machine.what);
    // Makes the next read a discovery again. Otherwise this machine would be read through what was
    // remembered of the one before.
    SensorState = ThermalSensorState{};
    SysfsTree tree;
    machine.build(tree);
    setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1);
    ::testing::internal::CaptureStderr();
    // The first read discovers and prints. Standard error is captured around it and dropped, so
    // messages there are not compared.
    const SensorCall discovery = Read();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(discovery.report, machine.report);
    const ThermalReadings& r = machine.readings;
    ExpectReadings(discovery, r.current, r.critical, r.passive, r.active);
    // The second read is an ordinary tick and must find the same values again.
    ExpectReadings(Read(), r.current, r.critical, r.passive, r.active);
    unsetenv("KALORVIK_SYSFS_ROOT");
  }
}

}  // namespace
