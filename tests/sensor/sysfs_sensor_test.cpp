// The sensor over a kernel-like sysfs tree, through the real namespace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "sensor_fixture.h"
#include "sysfs_tree.h"

using kalorvik::testing::SysfsTree;

namespace {

// The report of a zone laid out like the example tree's: a processor on the
// passive trip and a fan, through its platform device, on the active one.
const char kThm0Report[] =
    "Thermal zone \"THM0\"\n"
    "   Current temperature: 45 C ( 3182 K * 10)\n"
    "   Critical temperature: 100 C ( 3732 K * 10)\n"
    "   Passive List has 1 elements\n"
    "          Device [C000]\n"
    "   Active List has 1 elements\n"
    "          Device [FAN0]\n"
    "   Passive cooling temperature: 85 C ( 3582 K * 10 )\n"
    "   Active cooling temperature: 70 C ( 3432 K * 10 )\n";

class SysfsSensorTest : public SensorTest {
 protected:
  void SetUp() override { setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1); }
  void TearDown() override { unsetenv("KALORVIK_SYSFS_ROOT"); }
  SysfsTree tree;
};

TEST_F(SysfsSensorTest, ReportsTheKernelsZonesAndFollowsTheirTemperature) {
  tree.AddZone(10, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}}, "\\_TZ_.THM0");
  tree.AddZone(2, "acpitz", -5000, {{"critical", 90000}}, "\\_TZ_.TZ01");
  tree.AddZone(3, "x86_pkg_temp", 60000, {{"passive", 95000}});
  tree.AddProcessor(0, "\\_SB_.CPUS.C000");
  tree.AddFan(2, "\\_SB_.FAN0");
  tree.Bind(10, 2, 2);
  tree.Bind(10, 0, 1);

  const SensorCall discovery = Read();
  EXPECT_EQ(discovery.report, std::string("Thermal zone \"TZ01\"\n"
                                          "   Current temperature: -5 C ( 2682 K * 10)\n"
                                          "   Critical temperature: 90 C ( 3632 K * 10)\n") +
                                  kThm0Report);
  ExpectReadings(discovery, 45.0, 100.0, 85.0, 70.0);
  EXPECT_EQ(discovery.period, 0.0);

  tree.SetZoneFile(10, "temp", "51240\n");
  ExpectReadings(Read(), 51.2, 100.0, 85.0, 70.0);

  // Gone between two ticks, and bad contents: the last values stay, silently.
  tree.RemoveZone(10);
  const SensorCall gone = Read();
  EXPECT_EQ(gone.report, "");
  ExpectReadings(gone, 51.2, 100.0, 85.0, 70.0);
  tree.RestoreZone(10);
  tree.SetZoneFile(10, "temp", "garbage\n");
  tree.SetZoneFile(10, "trip_point_2_temp", "-274000\n");
  ExpectReadings(Read(), 51.2, 100.0, 85.0, 70.0);

  tree.SetZoneFile(10, "temp", "47000\n");
  ExpectReadings(Read(), 47.0, 100.0, 85.0, 70.0);
}

// The tree that `make demo` shows must keep making sense.
TEST_F(SensorTest, ReportsTheExampleTree) {
  setenv("KALORVIK_SYSFS_ROOT", KALORVIK_EXAMPLE_SYSFS, 1);
  const SensorCall call = Read();
  unsetenv("KALORVIK_SYSFS_ROOT");
  EXPECT_EQ(call.report, kThm0Report);
  ExpectReadings(call, 45.0, 100.0, 85.0, 70.0);
}

}  // namespace
