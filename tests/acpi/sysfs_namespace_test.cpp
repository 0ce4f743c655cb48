/*
 * Builds small kernel-like sysfs trees and checks what the ACPI calls report for them: which zones
 * a walk finds, what their objects evaluate to and how results are laid out in the caller's
 * buffer. The fixture points KALORVIK_SYSFS_ROOT at its own tree before each test. A test fills
 * that tree, walks it to get handles and then evaluates objects through them. Many tests go on to
 * change files or make reads fail behind a handle they already hold, so they check later
 * evaluations against the current tree as well as the first walk.
 */
#include <gtest/gtest.h>

#include <acpi_library.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "sysfs_fixture.h"

using namespace kalorvik::testing;

namespace {

// Temperatures come out in tenths of a kelvin, the millidegrees rounded to tenths of a degree plus
// 2732: the critical trip at 100000 gives 1000 + 2732 = 3732, the passive one at 85000 gives 3582
// and the active one at 70000 gives 3432.
TEST_F(SysfsNamespaceTest, MapsTheKernelLayoutOfAnAcpiZone) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  tree.AddProcessor(0, "\\_SB_.CPUS.C000");
  tree.AddFan(2, "\\_SB_.FAN0");
  // The arguments are zone, cooling device and trip number. AddLaptopZone numbers its trips
  // critical 0, passive 1, active 2, so this processor lands in _PSL and the fan bound below in
  // _AL0.
  tree.Bind(0, 0, 1);
  tree.Bind(0, 2, 2);

  const HACPI zone = OnlyZone();
  EXPECT_EQ(NameOf(zone), "THM0");
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3182u);
  EXPECT_EQ(EvaluateInteger(zone, "_CRT"), 3732u);
  EXPECT_EQ(EvaluateInteger(zone, "_PSV"), 3582u);
  EXPECT_EQ(EvaluateInteger(zone, "_AC0"), 3432u);
  // _AC1 is absent because the zone has a single active trip, which _AC0 already takes.
  for (const char* unpublished : {"_TSP", "_TC1", "_TC2", "_AC1", "_HOT"}) {
    SCOPED_TRACE(unpublished);
    EXPECT_EQ(EvaluateInteger(zone, unpublished), std::nullopt);
  }

  const auto passive = EvaluatePackage(zone, "_PSL");
  ASSERT_TRUE(passive);
  ASSERT_EQ(passive->size(), 1u);
  EXPECT_EQ(NameOf(passive->front()), "C000");
  const auto active = EvaluatePackage(zone, "_AL0");
  ASSERT_TRUE(active);
  ASSERT_EQ(active->size(), 1u);
  EXPECT_EQ(NameOf(active->front()), "FAN0");  // through the platform device's firmware_node
}

// Zones are added as 10, 3, 2 and must come back as 2, 10: neither creation order nor text order,
// where "10" sorts before "2". Zone 3 is left out because ACPI zones are present.
TEST_F(SysfsNamespaceTest, WalksOnlyAcpiZonesInNumericOrder) {
  AddLaptopZone(10, 50000, "\\_TZ_.TZ10");
  tree.AddZone(3, "x86_pkg_temp", 60000);
  AddLaptopZone(2, 40000, "\\_TZ_.TZ02");
  tree.AddCoolingDevice(4, "intel_powerclamp", "");

  APIRET status = 1;
  const auto zones = WalkZones(&status);
  EXPECT_EQ(status, ACPI_RC_OK);
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(NameOf(zones[0]), "TZ02");
  EXPECT_EQ(NameOf(zones[1]), "TZ10");
  EXPECT_EQ(WalkZones(), zones);  // handles are stable across walks
}

TEST_F(SysfsNamespaceTest, VisitorCanStopTheWalk) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  AddLaptopZone(1, 45000, "\\_TZ_.THM1");
  int visits = 0;
  HACPI stoppedAt = HACPI_NONE;
  // The lambda captures nothing so that it can be passed as a plain callback; the counter travels
  // through the context pointer. It returns 1 on its first call, and a walk that ignored this
  // would go on to THM1 and leave visits at 2.
  auto stop = [](HACPI, PVOID context) -> ULONG { return ++*static_cast<int*>(context) == 1 ? 1 : 0; };
  EXPECT_EQ(AcpiWalkObjects(ACPI_TYPE_THERMAL_ZONE, HACPI_ROOT, 0xFFFFFFFF, stop, &visits, &stoppedAt),
            ACPI_RC_STOPPED);
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(NameOf(stoppedAt), "THM0");
}

// No zone yet: a walk later may find one.
TEST_F(SysfsNamespaceTest, NoThermalClassIsNoZoneYetButAMissingRootFails) {
  tree.RemoveFile("class/thermal");
  APIRET status = 1;
  EXPECT_TRUE(WalkZones(&status).empty());
  EXPECT_EQ(status, ACPI_RC_ABSENT);

  setenv("KALORVIK_SYSFS_ROOT", (tree.Root() + "/nowhere").c_str(), 1);
  EXPECT_TRUE(WalkZones(&status).empty());
  EXPECT_EQ(status, ACPI_RC_UNREADABLE);
}

// Rounding to tenths of a degree comes before the offset is added, and the order shows in the
// results. 45050 becomes 451, then 451 + 2732 = 3183, whereas adding 273150 first would give
// exactly 3182. Below zero, halves move away from zero too: -50 becomes -1 and gives 2731, while
// -49 becomes 0 and gives 2732. The lowest accepted value, -273150, becomes -2732 and gives 0.
TEST_F(SysfsNamespaceTest, ConvertsMillidegreesToTenthsOfKelvinRoundingHalfAway) {
  AddLaptopZone(0, 0, "\\_TZ_.THM0");
  const HACPI zone = OnlyZone();
  const struct {
    const char* text;
    std::uint64_t tenths;
  } cases[] = {
      {"45000\n", 3182}, {"45049\n", 3182}, {"45050\n", 3183}, {"0\n", 2732},    {"-49\n", 2732},
      {"-50\n", 2731},   {"-5050\n", 2681}, {"-5049\n", 2682}, {"-273150\n", 0}, {"2147483647\n", 21477568},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    tree.SetZoneFile(0, "temp", c.text);
    EXPECT_EQ(EvaluateInteger(zone, "_TMP"), c.tenths);
  }
}

TEST_F(SysfsNamespaceTest, BadFileContentsMakeTheObjectAbsentUntilMended) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  const HACPI zone = OnlyZone();
  // Values just outside the accepted range stand beside malformed text: -273151 is one below the
  // lowest, 2147483648 one above the highest. The last entry holds a NUL byte, so its length of 7
  // is passed explicitly; its literal is split because the zeros after \0 would otherwise be read
  // as part of the octal escape.
  const std::string bad[] = {
      "",
      "\n",
      "abc\n",
      "45000abc\n",
      "4.5e4\n",
      " 45000\n",
      "+45000\n",
      "-274000\n",
      "-273151\n",
      "2147483648\n",
      "99999999999999999999999\n",
      std::string("45\0"
                  "000\n",
                  7),
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    tree.SetZoneFile(0, "temp", text);
    EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);
    // Trip 0 is the critical one, so the same text is tried through _CRT as well.
    tree.SetZoneFile(0, "trip_point_0_temp", text);
    EXPECT_EQ(EvaluateInteger(zone, "_CRT"), std::nullopt);
  }
  tree.SetZoneFile(0, "temp", std::string(400, '1'));  // absurdly long
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);

  tree.SetZoneFile(0, "temp", "46000\n");
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3192u);
}

TEST_F(SysfsNamespaceTest, UnreadableFilesMakeTheObjectAbsent) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  const HACPI zone = OnlyZone();

  // The leading slash keeps the pattern to the zone's own temp file. The trip files end in _temp,
  // which is why _CRT can still be read below.
  FailSysfsReads("/temp", ENODATA);  // a sensor not ready after resume
  FailSysfsReads("trip_point_2_temp", EIO);
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);
  EXPECT_EQ(EvaluateInteger(zone, "_AC0"), std::nullopt);
  EXPECT_EQ(EvaluateInteger(zone, "_CRT"), 3732u);
  ClearSysfsReadFaults();
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3182u);

  // A type that could not be read is asked for again, not taken as the answer.
  tree.RemoveZone(0);
  // After the zone has gone and come back, its types are read anew. Without this step the trip
  // types learned by the evaluations above could answer, and the fault set next would not be met.
  tree.RestoreZone(0);
  FailSysfsReads("trip_point_2_type", EIO);
  EXPECT_EQ(EvaluateInteger(zone, "_AC0"), std::nullopt);
  ClearSysfsReadFaults();
  EXPECT_EQ(EvaluateInteger(zone, "_AC0"), 3432u);
  tree.RemoveZone(0);
  tree.RestoreZone(0);
  // The pattern matches thermal_zone0/type but none of the trip_point_N_type files, so here it is
  // the zone's own type that fails.
  FailSysfsReads("0/type", EIO);
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);
  ClearSysfsReadFaults();
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3182u);

  tree.RemoveFile(SysfsTree::ZoneDir(0) + "/temp");
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);
  tree.WriteFile(SysfsTree::ZoneDir(0) + "/temp/inside", "1\n");  // a directory where the file was
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);
}

// One handle is followed through removal, return, a new trip layout, takeover by another driver
// and return to ACPI. The steps build on each other, so their order matters.
TEST_F(SysfsNamespaceTest, ZoneThatDisappearsKeepsItsHandleAndComesBackFresh) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  const HACPI zone = OnlyZone();

  tree.RemoveZone(0);
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);
  EXPECT_EQ(EvaluateInteger(zone, "_CRT"), std::nullopt);
  EXPECT_EQ(EvaluatePackage(zone, "_PSL"), std::nullopt);

  tree.RestoreZone(0);
  tree.SetZoneFile(0, "temp", "47000\n");
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3202u);
  EXPECT_EQ(WalkZones(), std::vector<HACPI>{zone});

  // Registered again with other trip points: the new layout counts.
  tree.RemoveFile(SysfsTree::ZoneDir(0));
  // Critical moves from trip 0 to trip 1. A trip number remembered from the old layout would make
  // _CRT answer 3332, from the 60000 now at trip 0, instead of 3722 from 99000.
  tree.AddZone(0, "acpitz", 48000, {{"active", 60000}, {"critical", 99000}}, "\\_TZ_.THM0");
  EXPECT_EQ(EvaluateInteger(zone, "_CRT"), 3722u);
  EXPECT_EQ(EvaluateInteger(zone, "_AC0"), 3332u);
  EXPECT_EQ(EvaluateInteger(zone, "_PSV"), std::nullopt);
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3212u);

  // The number taken over by a zone of another driver is no ACPI zone.
  tree.RemoveFile(SysfsTree::ZoneDir(0));
  tree.AddZone(0, "x86_pkg_temp", 49000);
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);
  // Asked twice because the refusal must last: the first read meets the changed zone, and the
  // second must not accept it as the new normal.
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), std::nullopt);

  // And given back to ACPI, first asked for what the other zone lacked.
  tree.RemoveFile(SysfsTree::ZoneDir(0));
  AddLaptopZone(0, 50000, "\\_TZ_.THM0");
  // The zone before this one had no trips at all, so a remembered "no passive trip" would show
  // here as an absent value.
  EXPECT_EQ(EvaluateInteger(zone, "_PSV"), 3582u);
  EXPECT_EQ(EvaluateInteger(zone, "_TMP"), 3232u);
}

TEST_F(SysfsNamespaceTest, TripPointsFollowTheirTypesNotTheirNumbers) {
  tree.AddZone(0, "acpitz", 45000, {{"hot", 95000}, {"active", 60000}, {"active", 50000}}, "\\_TZ_.THM0");
  const HACPI zone = OnlyZone();
  EXPECT_EQ(EvaluateInteger(zone, "_AC0"), 3332u);  // the first active trip
  EXPECT_EQ(EvaluateInteger(zone, "_CRT"), std::nullopt);
  EXPECT_EQ(EvaluateInteger(zone, "_PSV"), std::nullopt);
  // An absent list and an empty one are different answers: nullopt when the zone has no trip of
  // that kind, an empty package when the trip exists but no device is bound to it.
  EXPECT_EQ(EvaluatePackage(zone, "_PSL"), std::nullopt);          // no passive trip, no list
  EXPECT_EQ(EvaluatePackage(zone, "_AL0"), std::vector<HACPI>{});  // a trip with nothing bound

  // Trip 2 is active and still valid at 50000, yet it does not step in for the invalid first one;
  // otherwise _AC0 would be 3232.
  tree.SetZoneFile(0, "trip_point_1_temp", "-274000\n");  // the kernel's invalid trip
  EXPECT_EQ(EvaluateInteger(zone, "_AC0"), std::nullopt);
}

TEST_F(SysfsNamespaceTest, CoolingListsAreInDeviceNumberOrderNotBindingOrder) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  tree.AddFan(3, "\\_SB_.FAN1");
  tree.AddFan(1, "\\_SB_.FAN0");
  tree.AddProcessor(0, "\\_SB_.CPUS.C000");
  // Bound in the order 3, 0, 1. Listing by binding would give FAN1 before FAN0, and device 0 stays
  // out of _AL0 because it is bound to the passive trip.
  tree.Bind(0, 3, 2);
  tree.Bind(0, 0, 1);
  tree.Bind(0, 1, 2);

  const auto active = EvaluatePackage(OnlyZone(), "_AL0");
  ASSERT_TRUE(active);
  EXPECT_EQ(NamesOf(*active), (std::vector<std::string>{"FAN0", "FAN1"}));
}

TEST_F(SysfsNamespaceTest, ObjectsWithoutAUsableAcpiPathGetNumberedNames) {
  tree.AddZone(2, "acpitz", 45000, {{"passive", 80000}});  // no device link
  tree.AddZone(5, "acpitz", 45000, {}, "\\_TZ_.THM5");
  tree.AddZone(7, "acpitz", 45000, {}, "\\_TZ_.THM7");
  tree.AddZone(123, "acpitz", 45000, {}, "\\_TZ_.T123");
  tree.Symlink(SysfsTree::ZoneDir(5) + "/device", "../../../LNXSYSTM:00/gone");  // dangling
  tree.WriteFile("devices/LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:07/path", "not an acpi path\n");
  tree.RemoveFile("devices/LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:123/path");
  tree.AddCoolingDevice(4, "Processor", "");
  tree.AddFan(6, "\\_SB_.FAN0");
  tree.RemoveFile("devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0B:06");  // fan's firmware node gone
  tree.Bind(2, 4, 0);
  tree.Bind(2, 6, 0);

  const auto zones = WalkZones();
  // Fallback names use two digits up to 99 and three after a single letter from 100, hence TZ02
  // but T123.
  EXPECT_EQ(NamesOf(zones), (std::vector<std::string>{"TZ02", "TZ05", "TZ07", "T123"}));

  const auto devices = EvaluatePackage(zones.at(0), "_PSL");
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ(NameOf((*devices)[0]), "CD04");
  EXPECT_EQ(NameOf((*devices)[1]), "CD06");
}

TEST_F(SysfsNamespaceTest, PackageTooBigForTheBufferIsRefusedWithoutWriting) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  for (int device = 0; device < 20; ++device) {
    // Starting at 10 keeps each name at four characters, C010 to C029.
    tree.AddProcessor(device, "\\_SB_.CPUS.C0" + std::to_string(10 + device));
    tree.Bind(0, device, 1);
  }
  const HACPI zone = OnlyZone();

  alignas(8) unsigned char area[400];
  // The fill pattern makes a stray write visible, both in the refused call and behind the 320
  // bytes the buffer claims. Twenty elements need 16 + 20 * 16 = 336 bytes, which is why the first
  // call is refused.
  std::memset(area, 0xA5, sizeof area);
  ACPIBUFFER buffer = {320, area};
  EXPECT_EQ(AcpiEvaluate(zone, "_PSL", nullptr, &buffer), ACPI_RC_TOO_BIG);
  // A refusal leaves capacity as it was and does not report the size needed, so the same buffer
  // serves the next call without being set again.
  EXPECT_EQ(buffer.capacity, 320u);
  for (unsigned char byte : area) ASSERT_EQ(byte, 0xA5);

  // Nineteen elements behind the top record fill 320 bytes exactly.
  tree.RemoveFile(SysfsTree::ZoneDir(0) + "/cdev19");
  EXPECT_EQ(AcpiEvaluate(zone, "_PSL", nullptr, &buffer), ACPI_RC_OK);
  EXPECT_EQ(buffer.capacity, 320u);
  EXPECT_EQ(Field<ULONG>(area, 4), 19u);
  EXPECT_EQ(area[320], 0xA5);
}

TEST_F(SysfsNamespaceTest, ResultRecordsHaveTheDocumentedLayout) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  tree.AddProcessor(0, "\\_SB_.CPUS.C000");
  tree.Bind(0, 0, 1);
  const HACPI zone = OnlyZone();

  alignas(8) unsigned char area[320];
  ACPIBUFFER buffer = {sizeof area, area};
  ASSERT_EQ(AcpiEvaluate(zone, "_TMP", nullptr, &buffer), ACPI_RC_OK);
  EXPECT_EQ(buffer.capacity, 16u);
  EXPECT_EQ(Field<ULONG>(area, 0), ACPI_TYPE_INTEGER);
  // The integer is 64 bits wide at offset 8, checked as its low and high halves.
  EXPECT_EQ(Field<ULONG>(area, 8), 3182u);
  EXPECT_EQ(Field<ULONG>(area, 12), 0u);

  // Success overwrites capacity with the bytes used, 16 here. Unless it is set again, the 32-byte
  // package below would be refused.
  buffer = {sizeof area, area};
  ASSERT_EQ(AcpiEvaluate(zone, "_PSL", nullptr, &buffer), ACPI_RC_OK);
  EXPECT_EQ(buffer.capacity, 32u);
  EXPECT_EQ(Field<ULONG>(area, 0), ACPI_TYPE_PACKAGE);
  EXPECT_EQ(Field<ULONG>(area, 4), 1u);
  // The element pointer leads into the caller's own buffer, directly behind the 16-byte top
  // record, so the package is usable only while that buffer lives. Each element is a 16-byte
  // record with its handle at offset 8.
  EXPECT_EQ(Field<unsigned char*>(area, 8), area + 16);
  EXPECT_EQ(NameOf(Field<HACPI>(area + 16, 8)), "C000");

  // An integer needs 16 bytes; a short buffer is refused and left alone.
  std::memset(area, 0, sizeof area);
  buffer = {8, area};
  EXPECT_EQ(AcpiEvaluate(zone, "_TMP", nullptr, &buffer), ACPI_RC_TOO_BIG);
  EXPECT_EQ(Field<ULONG>(area, 0), 0u);
  // Four bytes are refused although THM0 is itself four characters long; callers need a larger
  // buffer.
  char name[4];
  buffer = {sizeof name, name};
  EXPECT_EQ(AcpiObjectName(zone, ACPI_NAME_SEGMENT, &buffer), ACPI_RC_TOO_BIG);
}

// Each call has one thing wrong and is otherwise well formed, so a check that goes missing shows
// up on its own line. Which error code comes back is left open.
TEST_F(SysfsNamespaceTest, RejectsBadArgumentsWithoutTouchingAnything) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  const HACPI zone = OnlyZone();
  alignas(8) unsigned char area[320] = {};
  ACPIBUFFER buffer = {sizeof area, area};
  ACPIBUFFER noArea = {sizeof area, nullptr};
  int argument = 0;
  EXPECT_NE(AcpiEvaluate(HACPI_NONE, "_TMP", nullptr, &buffer), ACPI_RC_OK);
  EXPECT_NE(AcpiEvaluate(HACPI_ROOT, "_TMP", nullptr, &buffer), ACPI_RC_OK);
  EXPECT_NE(AcpiEvaluate(0x7777, "_TMP", nullptr, &buffer), ACPI_RC_OK);
  EXPECT_NE(AcpiEvaluate(zone, nullptr, nullptr, &buffer), ACPI_RC_OK);
  // No arguments are accepted here, so a non-null argument pointer is refused even for an object
  // that exists.
  EXPECT_NE(AcpiEvaluate(zone, "_TMP", &argument, &buffer), ACPI_RC_OK);
  EXPECT_NE(AcpiEvaluate(zone, "_TMP", nullptr, nullptr), ACPI_RC_OK);
  EXPECT_NE(AcpiEvaluate(zone, "_TMP", nullptr, &noArea), ACPI_RC_OK);
  EXPECT_NE(AcpiObjectName(zone, 0, &buffer), ACPI_RC_OK);
  EXPECT_NE(AcpiObjectName(0x7777, ACPI_NAME_SEGMENT, &buffer), ACPI_RC_OK);
  EXPECT_NE(AcpiWalkObjects(ACPI_TYPE_THERMAL_ZONE, HACPI_ROOT, 0xFFFFFFFF, nullptr, nullptr, nullptr), ACPI_RC_OK);
  for (unsigned char byte : area) ASSERT_EQ(byte, 0);
}

}  // namespace
