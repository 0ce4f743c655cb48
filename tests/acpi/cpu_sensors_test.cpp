// Machines without ACPI zones: the namespace offers the CPU's thermal zones,
// or else the CPU's hwmon chips, as thermal zones.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cpu_sensor_names.h"
#include "platform_testing.h"
#include "sysfs_fixture.h"

using namespace kalorvik::testing;

namespace {

// Checks which CPU sensors stand in as thermal zones when the sysfs tree has no ACPI zone. The
// tests build a tree through the fixture, walk it for handles, and then evaluate objects by those
// handles, often after changing the files underneath. CPU thermal zones come first, and hwmon
// chips are taken when there is no such zone. Expected temperatures are tenths of kelvin:
// millidegrees rounded to tenths of a degree, plus 2732, so 52000 gives 520 + 2732 = 3252.
const char kCoretemp[] = "platform/coretemp.0/hwmon";

// Captures what one walk prints on standard error; the zones and the status go out through the
// pointers when the caller gives them.
std::string StandardErrorOfAWalk(std::vector<HACPI>* zones = nullptr, APIRET* status = nullptr) {
  ::testing::internal::CaptureStderr();
  const auto walked = WalkZones(status);
  if (zones) *zones = walked;
  return ::testing::internal::GetCapturedStderr();
}

// The count includes the entries \".\" and \"..\" and the descriptor that opendir itself holds, so
// only the difference between two calls means something. It is 0 when the directory cannot be
// opened.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

using CpuSensorsTest = SysfsNamespaceTest;

// The accepted types include mixed-case spellings, while x86_pkg, a mere beginning of
// x86_pkg_temp, is refused.
TEST_F(CpuSensorsTest, OffersTheCpusThermalZonesByTypeOnly) {
  const struct {
    const char* type;
    bool cpu;
  } cases[] = {
      {"x86_pkg_temp", true}, {"cpu-thermal", true},      {"cpu_thermal", true}, {"cpu0-thermal", true},
      {"soc_thermal", true},  {"CPU-Thermal", true},      {"SoC-Thermal", true}, {"iwlwifi_1", false},
      {"pch_skylake", false}, {"INT3400 Thermal", false}, {"battery", false},    {"x86_pkg", false},
      {"gpu-thermal", false},
  };
  int n = 0;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    tree.AddZone(n, c.type, 50000);
    // A zone keeps its sysfs number in its name, padded to two digits: zone 3 is TZ03. Refused
    // types use up a number too, so `n` advances for them as well.
    if (c.cpu) expected.push_back((n < 10 ? "TZ0" : "TZ") + std::to_string(n));
    ++n;
  }
  tree.AddCoretemp(3);  // only when there is no CPU zone either
  EXPECT_EQ(WalkedNames(), expected);
}

// The namespace reads what the one list names, so an entry added there is read.
TEST_F(CpuSensorsTest, EveryListedZoneTypeAndChipIsRead) {
  std::vector<std::string> types(kalorvik::acpi::kCpuZoneTypes.begin(), kalorvik::acpi::kCpuZoneTypes.end());
  // Wrapping the part in other characters shows that it is matched inside a type and not just as
  // the whole of it.
  for (std::string_view part : kalorvik::acpi::kCpuZoneTypeParts) types.push_back("x" + std::string(part) + "0");
  for (std::size_t n = 0; n < types.size(); ++n) {
    SCOPED_TRACE(types[n]);
    tree.AddZone(0, types[n], 50000);
    EXPECT_EQ(WalkedNames(), std::vector<std::string>{"TZ00"});
    // The device directory and its class entry are removed separately, so that the next type is
    // again the sole zone, numbered 0.
    tree.RemoveFile(SysfsTree::ZoneDir(0));
    tree.RemoveFile("class/thermal/thermal_zone0");
  }
  int n = 0;
  std::vector<std::string> expected;
  for (std::string_view chip : kalorvik::acpi::kCpuHwmonChips) {
    tree.AddHwmon(n, std::string(chip), "platform/" + std::string(chip) + ".0/hwmon", {{1, 40000}});
    // The number is used for the chip first and advanced here. The \"HW0\" prefix gives the right
    // name for numbers below 10.
    expected.push_back("HW0" + std::to_string(n++));
  }
  EXPECT_EQ(WalkedNames(), expected);
}

// A trip at 0 would otherwise be reported as 2732, that is 0 degrees, and a zone would seem to be
// far above it.
TEST_F(CpuSensorsTest, ACpuZoneIsReadAsAnAcpiZoneButATripAtZeroIsUnset) {
  // x86_pkg_temp's two user trip points read 0 until someone sets them.
  tree.AddZone(1, "x86_pkg_temp", 52000, {{"passive", 0}, {"passive", 0}});
  tree.AddZone(4, "cpu-thermal", 48312, {{"critical", 110000}, {"passive", 0}, {"active", 60000}});
  tree.AddCoolingDevice(0, "cpufreq-cpu0", "");
  tree.Bind(4, 0, 2);
  // Binds the device to trip 1, the passive one, as well. The missing _PSL below therefore comes
  // from the trip being unset and not from a lack of devices.
  tree.Bind(4, 0, 1);
  const auto zones = WalkZones();
  ASSERT_EQ(zones.size(), 2u);

  const HACPI package = zones[0];
  EXPECT_EQ(NameOf(package), "TZ01");
  EXPECT_EQ(EvaluateInteger(package, "_TMP"), 3252u);
  for (const char* unset : {"_PSV", "_CRT", "_AC0", "_TSP"})
    EXPECT_EQ(EvaluateInteger(package, unset), std::nullopt) << unset;
  EXPECT_EQ(EvaluatePackage(package, "_PSL"), std::nullopt);

  const HACPI soc = zones[1];
  EXPECT_EQ(NameOf(soc), "TZ04");
  EXPECT_EQ(EvaluateInteger(soc, "_TMP"), 3215u);
  EXPECT_EQ(EvaluateInteger(soc, "_CRT"), 3832u);
  EXPECT_EQ(EvaluateInteger(soc, "_PSV"), std::nullopt);
  // The active trip is number 2 and is set: 60000 gives 600 + 2732 = 3332.
  EXPECT_EQ(EvaluateInteger(soc, "_AC0"), 3332u);
  EXPECT_EQ(EvaluatePackage(soc, "_PSL"), std::nullopt);
  const auto active = EvaluatePackage(soc, "_AL0");
  ASSERT_TRUE(active);
  ASSERT_EQ(active->size(), 1u);
  EXPECT_EQ(NameOf(active->front()), "CD00");

  // Set by the user, the trip is there.
  tree.SetZoneFile(1, "trip_point_0_temp", "90000\n");
  // The handle from the earlier walk sees the new value without another walk: 900 + 2732 = 3632.
  EXPECT_EQ(EvaluateInteger(package, "_PSV"), 3632u);
}

// One ACPI zone is enough to leave out both the CPU zone and the coretemp chip, and then nothing
// is printed.
TEST_F(CpuSensorsTest, AnAcpiZoneHidesTheCpusSensors) {
  tree.AddZone(0, "iwlwifi_1", 38000);
  tree.AddZone(1, "x86_pkg_temp", 52000, {{"passive", 0}});
  AddLaptopZone(2, 45000, "\\_TZ_.THM0");
  tree.AddCoretemp(3);
  std::vector<HACPI> zones;
  EXPECT_EQ(StandardErrorOfAWalk(&zones), "");
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(NameOf(zones[0]), "THM0");
}

TEST_F(CpuSensorsTest, SaysOnceWhatItReadsInstead) {
  tree.AddZone(1, "x86_pkg_temp", 52000);
  tree.AddZone(3, "x86_pkg_temp", 54000);
  const std::string said = StandardErrorOfAWalk();
  EXPECT_EQ(said, "acpi_tests: no ACPI thermal zone in " + tree.Root() +
                      "/class/thermal; reading thermal_zone1 (x86_pkg_temp), thermal_zone3 (x86_pkg_temp) instead\n");
  // The second walk reads the same substitutes but does not repeat the message.
  EXPECT_EQ(StandardErrorOfAWalk(), "");
}

// Chips are chosen by driver name, so nvme and amdgpu are passed over, and the rest come in
// numeric order. Number 123 does not fit behind HW, hence H123.
TEST_F(CpuSensorsTest, WithoutCpuZonesTheCpusHwmonChipsAreOffered) {
  tree.AddZone(0, "iwlwifi_1", 38000);
  tree.AddHwmon(0, "nvme", "pci0000:00/0000:00:01.2/0000:01:00.0/nvme/nvme0", {{1, 35850, "Composite", 84850, 84850}});
  // Of the two inputs the lowest-numbered counts: 41250 is 412.5 tenths, rounded to 413, plus 2732
  // = 3145. Input 3 would give 3127.
  tree.AddHwmon(2, "k10temp", "pci0000:00/0000:00:18.3/hwmon", {{1, 41250, "Tctl"}, {3, 39500, "Tccd1"}});
  tree.AddCoretemp(5);
  tree.AddHwmon(7, "amdgpu", "pci0000:00/0000:00:03.1/0000:0b:00.0/hwmon", {{1, 50000, "edge", {}, 100000}});
  tree.AddHwmon(123, "zenpower", "pci0000:00/0000:00:18.4/hwmon", {{2, 40000}});
  std::vector<HACPI> zones;
  const std::string said = StandardErrorOfAWalk(&zones);
  EXPECT_NE(said.find("reading hwmon2 (k10temp), hwmon5 (coretemp), hwmon123 (zenpower) instead\n"), std::string::npos)
      << said;
  ASSERT_EQ(zones.size(), 3u);

  const struct {
    const char* name;
    std::optional<std::uint64_t> tmp, crt, ac0;
  } expected[] = {
      {"HW02", 3145, {}, {}},
      {"HW05", 3182, 3732, 3532},  // Package id 0: crit 100, max 80
      {"H123", 3132, {}, {}},      // temp2, the only input
  };
  for (std::size_t i = 0; i < zones.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(NameOf(zones[i]), expected[i].name);
    EXPECT_EQ(EvaluateInteger(zones[i], "_TMP"), expected[i].tmp);
    EXPECT_EQ(EvaluateInteger(zones[i], "_CRT"), expected[i].crt);
    EXPECT_EQ(EvaluateInteger(zones[i], "_AC0"), expected[i].ac0);
    // A chip has no passive trip and no cooling devices, so these stay absent even where _CRT and
    // _AC0 exist.
    for (const char* never : {"_PSV", "_TSP", "_TC1"}) EXPECT_EQ(EvaluateInteger(zones[i], never), std::nullopt);
    for (const char* never : {"_PSL", "_AL0"}) EXPECT_EQ(EvaluatePackage(zones[i], never), std::nullopt);
  }
}

// A chip needs a readable name and at least one input to be offered. A failing read of that input
// does not remove the chip; it just leaves _TMP absent.
TEST_F(CpuSensorsTest, BadHwmonChipsAreNotOfferedAndBadInputsAreAbsent) {
  tree.AddHwmon(0, "coretemp", kCoretemp, {{1, 45000, "Package id 0"}});
  tree.WriteFile(tree.HwmonDir(0) + "/name", "coretemp  \n");  // trailing spaces
  tree.AddHwmon(1, "k10temp", "pci0000:00/0000:00:18.3/hwmon", {{1, 41000}});
  tree.WriteFile(tree.HwmonDir(1) + "/name", "k10temp");          // no newline
  tree.AddHwmon(2, "coretemp", "platform/coretemp.1/hwmon", {});  // no input at all
  // A label without an input beside it does not make a sensor, so hwmon2 is left out.
  tree.WriteFile(tree.HwmonDir(2) + "/temp1_label", "Package id 1\n");
  tree.AddHwmon(3, "k10temp", "pci0000:00/0000:00:19.3/hwmon", {{3, 40000}, {5, 39000}});  // gaps
  tree.AddHwmon(4, "k8temp", "pci0000:00/0000:00:1a.3/hwmon", {{1, 40000}});
  // Were this file taken for input 1, _TMP would be 10 + 2732 = 2742 and not the 3132 expected
  // below.
  tree.WriteFile(tree.HwmonDir(4) + "/temp01_input", "1000\n");  // not a kernel name
  tree.AddHwmon(5, "via_cputemp", "platform/via_cputemp.0/hwmon", {{1, 40000}});
  tree.RemoveFile(tree.HwmonDir(5) + "/name");
  FailSysfsReads("hwmon1/temp1_input", ENODATA);  // k10temp while the CPU sleeps
  const auto zones = WalkZones();
  EXPECT_EQ(NamesOf(zones), (std::vector<std::string>{"HW00", "HW01", "HW03", "HW04"}));
  ASSERT_EQ(zones.size(), 4u);
  EXPECT_EQ(EvaluateInteger(zones[0], "_TMP"), 3182u);
  EXPECT_EQ(EvaluateInteger(zones[1], "_TMP"), std::nullopt);
  // Input 5 of this chip is still readable at 39000, yet _TMP becomes absent: a failed read does
  // not fall through to the next input.
  FailSysfsReads("hwmon3/temp3_input", EIO);
  EXPECT_EQ(EvaluateInteger(zones[2], "_TMP"), std::nullopt);
  // The errors are not remembered; the same handles read values again at once.
  ClearSysfsReadFaults();
  EXPECT_EQ(EvaluateInteger(zones[1], "_TMP"), 3142u);
  EXPECT_EQ(EvaluateInteger(zones[2], "_TMP"), 3132u);
  EXPECT_EQ(EvaluateInteger(zones[3], "_TMP"), 3132u);
}

// What was looked for is said once; the walk says there is no zone yet.
TEST_F(CpuSensorsTest, NoHwmonClassAndNoCpuSensorIsNoZoneYet) {
  tree.AddZone(0, "iwlwifi_1", 38000);
  tree.AddHwmon(0, "nvme", "pci0000:00/0000:00:01.2/0000:01:00.0/nvme/nvme0", {{1, 35850}});
  APIRET status = 1;
  std::vector<HACPI> zones;
  EXPECT_EQ(StandardErrorOfAWalk(&zones, &status),
            "acpi_tests: no ACPI thermal zone, CPU thermal zone or CPU hwmon chip in " + tree.Root() +
                "/class/thermal or " + tree.Root() + "/class/hwmon; looking again every 2 seconds\n");
  EXPECT_TRUE(zones.empty());
  EXPECT_EQ(status, ACPI_RC_ABSENT);
  tree.RemoveFile("class/hwmon");
  EXPECT_EQ(StandardErrorOfAWalk(&zones, &status), "");
  EXPECT_TRUE(zones.empty());
  EXPECT_EQ(status, ACPI_RC_ABSENT);
}

// A handle stands for the chip's number, not for one registration of it, so it outlives the
// directory.
TEST_F(CpuSensorsTest, AChipThatGoesAwayAndComesBackIsSeenAsItIsNow) {
  tree.AddCoretemp(2);
  const HACPI chip = OnlyZone();
  EXPECT_EQ(EvaluateInteger(chip, "_TMP"), 3182u);
  EXPECT_EQ(EvaluateInteger(chip, "_TMP"), 3182u);  // now read through the kept directory
  const std::string dir = tree.HwmonDir(2);
  tree.RemoveFile(dir);
  tree.RemoveFile("class/hwmon/hwmon2");
  EXPECT_EQ(EvaluateInteger(chip, "_TMP"), std::nullopt);
  EXPECT_EQ(EvaluateInteger(chip, "_CRT"), std::nullopt);
  // Back after a reload with other inputs: the new lowest counts.
  tree.AddHwmon(2, "coretemp", kCoretemp, {{2, 47000, "Core 0", 81000, 101000}});
  EXPECT_EQ(EvaluateInteger(chip, "_TMP"), 3202u);
  EXPECT_EQ(EvaluateInteger(chip, "_AC0"), 3542u);
  // Taken over by another driver: not a CPU chip.
  tree.RemoveFile(tree.HwmonDir(2));
  // The number and the path are the same as before, so the driver's name has to be checked again
  // to refuse this one.
  tree.AddHwmon(2, "nvme", kCoretemp, {{1, 30000}});
  EXPECT_EQ(EvaluateInteger(chip, "_TMP"), std::nullopt);
}

// The CPU's sensors come and go with their drivers; the tree is looked at
// again on the platform's clock.
class SensorChangesTest : public CpuSensorsTest {
 protected:
  void SetUp() override {
    CpuSensorsTest::SetUp();
    kalorvik::pmtest::UseVirtualClock();
  }
  void TearDown() override {
    kalorvik::pmtest::UseRealClock();
    CpuSensorsTest::TearDown();
  }
  // The zone's _TMP, and what standard error said meanwhile.
  std::pair<std::optional<std::uint64_t>, std::string> Temperature(HACPI zone) {
    ::testing::internal::CaptureStderr();
    const auto tmp = EvaluateInteger(zone, "_TMP");
    return {tmp, ::testing::internal::GetCapturedStderr()};
  }
};

const char kK10temp[] = "pci0000:00/0000:00:18.3";

// Gone: said once, the old value absent; back under any number, or as
// another chip of the same name: read there, under the same handle and name,
// once the tree is looked at again, at most every 2 s.
TEST_F(SensorChangesTest, AChipThatGoesIsSaidOnceAndReadWhereverItComesBack) {
  const struct {
    const char* what;
    int back;  // the number it comes back as
  } cases[] = {{"the same number", 2}, {"another number", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SysfsTree own;
    setenv("KALORVIK_SYSFS_ROOT", own.Root().c_str(), 1);
    own.AddHwmon(2, "k10temp", kK10temp + std::string("/hwmon"), {{1, 50000, "Tctl"}});
    own.AddHwmon(4, "nvme", "pci0000:00/0000:00:01.2/0000:01:00.0/nvme/nvme0", {{1, 35850}});
    const HACPI chip = OnlyZone();
    EXPECT_EQ(Temperature(chip), std::make_pair(std::optional<std::uint64_t>(3232), std::string()));
    own.RemoveHwmon(2);
    EXPECT_EQ(Temperature(chip), std::make_pair(std::optional<std::uint64_t>(),
                                                std::string("acpi_tests: hwmon2 (k10temp) can no longer be read; "
                                                            "looking for k10temp again every 2 seconds\n")));
    EXPECT_EQ(Temperature(chip).second, "");

    own.AddHwmon(c.back, "k10temp", kK10temp + std::string("/hwmon"), {{1, 47000, "Tctl"}});
    kalorvik::pmtest::AdvanceClock(1999);
    EXPECT_EQ(Temperature(chip).first, c.back == 2 ? std::optional<std::uint64_t>(3202) : std::nullopt);
    if (c.back != 2) {
      kalorvik::pmtest::AdvanceClock(1);
      const auto [tmp, said] = Temperature(chip);
      EXPECT_EQ(tmp, 3202u);
      EXPECT_EQ(said, "acpi_tests: reading hwmon7 (k10temp) again\n");
    }
    EXPECT_EQ(Temperature(chip), std::make_pair(std::optional<std::uint64_t>(3202), std::string()));
    EXPECT_EQ(NameOf(chip), "HW02");
  }
}

// A chip of another name, or one that another zone reads, is not taken for
// a lost one; nor does a value that is merely unreadable count as gone.
TEST_F(SensorChangesTest, OnlyAChipOfTheSameNameNobodyReadsIsTakenForALostOne) {
  tree.AddHwmon(1, "k10temp", kK10temp + std::string("/hwmon"), {{1, 50000}});
  tree.AddHwmon(2, "k10temp", "pci0000:00/0000:00:19.3/hwmon", {{1, 40000}});
  const auto zones = WalkZones();
  ASSERT_EQ(zones.size(), 2u);
  FailSysfsReads("hwmon1/temp1_input", EIO);
  EXPECT_EQ(Temperature(zones[0]), std::make_pair(std::optional<std::uint64_t>(), std::string()));
  ClearSysfsReadFaults();

  tree.RemoveHwmon(1);
  tree.AddHwmon(3, "coretemp", "platform/coretemp.0/hwmon", {{1, 45000}});
  EXPECT_EQ(Temperature(zones[0]).first, std::nullopt);
  kalorvik::pmtest::AdvanceClock(2000);
  EXPECT_EQ(Temperature(zones[0]).first, std::nullopt);  // hwmon2 is the other zone's, hwmon3 no k10temp
  EXPECT_EQ(EvaluateInteger(zones[1], "_TMP"), 3132u);
  tree.AddHwmon(5, "k10temp", kK10temp + std::string("/hwmon"), {{1, 51000}});
  kalorvik::pmtest::AdvanceClock(2000);
  EXPECT_EQ(Temperature(zones[0]).first, 3242u);
}

// A CPU thermal zone is looked for by its type.
TEST_F(SensorChangesTest, ACpuZoneIsLookedForByItsType) {
  tree.AddZone(0, "iwlwifi_1", 38000);
  tree.AddZone(1, "x86_pkg_temp", 52000);
  const HACPI zone = OnlyZone();
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3252u);
  tree.RemoveZone(1);
  tree.AddZone(2, "x86_pkg_temp", 53000);
  const auto [lost, said] = Temperature(zone);
  EXPECT_EQ(lost, 3262u);  // the first look comes at once
  EXPECT_EQ(said,
            "acpi_tests: thermal_zone1 (x86_pkg_temp) can no longer be read; looking for x86_pkg_temp again every 2 "
            "seconds\nacpi_tests: reading thermal_zone2 (x86_pkg_temp) again\n");
  EXPECT_EQ(NameOf(zone), "TZ01");
}

// The ACPI zones are the ones of the first walk: one that goes is not
// looked for.
TEST_F(SensorChangesTest, AnAcpiZoneThatGoesIsNotLookedFor) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  const HACPI zone = OnlyZone();
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3182u);
  tree.RemoveZone(0);
  AddLaptopZone(1, 46000, "\\_TZ_.THM0");
  kalorvik::pmtest::AdvanceClock(2000);
  EXPECT_EQ(Temperature(zone), std::make_pair(std::optional<std::uint64_t>(), std::string()));
}

// A tree without any sensor is looked at again as the walk is repeated, at
// most every 2 s; a chip that appears is then found.
TEST_F(SensorChangesTest, ASensorThatAppearsLaterIsFoundByALaterWalk) {
  APIRET status = ACPI_RC_OK;
  StandardErrorOfAWalk(nullptr, &status);
  EXPECT_EQ(status, ACPI_RC_ABSENT);
  tree.AddHwmon(3, "k10temp", kK10temp + std::string("/hwmon"), {{1, 50000}});
  kalorvik::pmtest::AdvanceClock(1999);
  EXPECT_TRUE(WalkZones(&status).empty());
  EXPECT_EQ(status, ACPI_RC_ABSENT);
  kalorvik::pmtest::AdvanceClock(1);
  std::vector<HACPI> zones;
  EXPECT_EQ(StandardErrorOfAWalk(&zones, &status), "acpi_tests: no ACPI thermal zone in " + tree.Root() +
                                                       "/class/thermal; reading hwmon3 (k10temp) instead\n");
  EXPECT_EQ(status, ACPI_RC_OK);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(EvaluateInteger(zones[0], "_TMP"), 3232u);
}

// Discovery reads each value of each zone once; only zones read again (on
// every tick) keep their directory open.
TEST_F(CpuSensorsTest, OnlyZonesReadAgainKeepADescriptor) {
  for (int n = 0; n < 40; ++n) AddLaptopZone(n, 40000 + n, "\\_TZ_.TZ" + std::to_string(10 + n));
  const auto zones = WalkZones();
  ASSERT_EQ(zones.size(), 40u);
  // Taken after the walk, so whatever discovery leaves open is already in the baseline.
  const int before = OpenDescriptors();
  // One reading of four different objects per zone must not leave 40 directories open.
  for (HACPI zone : zones)
    for (const char* name : {"_TMP", "_CRT", "_PSV", "_AC0"}) EvaluateInteger(zone, name);
  EXPECT_EQ(OpenDescriptors(), before);
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_EQ(EvaluateInteger(zones[39], "_TMP"), 3132u);
    EXPECT_EQ(EvaluateInteger(zones[5], "_CRT"), 3732u);
  }
  // Two zones were read repeatedly, which adds one descriptor for each of them, however many ticks
  // there were.
  EXPECT_EQ(OpenDescriptors(), before + 2);
}

}  // namespace
