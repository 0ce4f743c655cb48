// Sysfs names as the kernel makes them: canonical zone and cooling-device
// numbers, four-character names that stay unique, cooling-device links that
// reach a device of the tree, entries that can never be zones, and a zone
// type that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sysfs_fixture.h"
#include "sysfs_names.h"

using namespace kalorvik::acpi;
using namespace kalorvik::testing;

namespace {

using SysfsNamesTest = SysfsNamespaceTest;

TEST_F(SysfsNamesTest, OnlyCanonicalNumbersAreZones) {
  tree.AddZone(0, "acpitz", 45000, {}, "\\_TZ_.THM0");
  tree.AddZone(7, "acpitz", 46000, {}, "\\_TZ_.THM7");
  const char* const notZones[] = {"thermal_zone007",     "thermal_zone00",       "thermal_zone-1",
                                  "thermal_zone+3",      "thermal_zone",         "thermal_zone1x",
                                  "thermal_zone1091664", "thermal_zone10000000", "thermal_zone4294967297"};
  for (const char* name : notZones)
    tree.Symlink(std::string("class/thermal/") + name, "../../" + SysfsTree::ZoneDir(7));
  EXPECT_EQ(WalkedNames(), (std::vector<std::string>{"THM0", "THM7"}));
}

TEST(SysfsNumberedNames, EveryNumberHasItsOwnName) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{0, "TZ00"},      {7, "TZ07"},      {99, "TZ99"},     {100, "T100"},   {999, "T999"},
               {1000, "TAAA"},   {1001, "TAAB"},   {10000, "TNIE"},  {18575, "TZZZ"}, {18576, "A000"},
               {18577, "A001"},  {18611, "A00Z"},  {18612, "A010"},  {65231, "AZZZ"}, {65232, "B000"},
               {111888, "D000"}, {999999, "Y19R"}, {1091663, "ZZZZ"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const NameSegment name = NumberedName('T', 'Z', c.number);
    EXPECT_EQ(std::string(name.begin(), name.end()), c.name);
  }
  EXPECT_EQ(kMaxNumbered, 1091663);
  // Unique within each kind, over the whole range; past 18575 no name begins
  // with a kind's letter, so none equals a name of the ranges before.
  for (const auto& [letter, second] : {std::pair{'T', 'Z'}, std::pair{'C', 'D'}, std::pair{'H', 'W'}}) {
    std::vector<std::uint32_t> names;
    names.reserve(kMaxNumbered + 1);
    for (int n = 0; n <= kMaxNumbered; ++n) {
      const NameSegment name = NumberedName(letter, second, n);
      if (n > kMaxLettered) {
        ASSERT_EQ(std::strchr("CHT", name[0]), nullptr) << n;
      }
      for (char ch : name) ASSERT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << n;
      std::uint32_t packed;
      std::memcpy(&packed, name.data(), sizeof packed);
      names.push_back(packed);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << letter;
  }
}

TEST_F(SysfsNamesTest, ZoneTenThousandIsNotZoneZero) {
  tree.AddZone(0, "acpitz", 45000);
  tree.AddZone(10000, "acpitz", 46000);
  EXPECT_EQ(WalkedNames(), (std::vector<std::string>{"TZ00", "TNIE"}));
}

// Zones past the lettered names are zones too, up to the last name.
TEST_F(SysfsNamesTest, HighZoneNumbersAreWalkedWithNamesOfTheirOwn) {
  for (int n : {0, 18575, 18576, 999999, 1091663}) tree.AddZone(n, "acpitz", 45000);
  tree.AddZone(1091664, "acpitz", 45000);
  EXPECT_EQ(WalkedNames(), (std::vector<std::string>{"TZ00", "TZZZ", "A000", "Y19R", "ZZZZ"}));
}

// An entry whose type no later walk can read either is no zone: the walk
// leaves it out, reads the good zone beside it and says nothing. Each entry
// is there alone beside the good zone.
TEST_F(SysfsNamesTest, AnEntryThatCanNeverBeAZoneIsLeftOut) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  const std::string zone5 = "devices/virtual/thermal/thermal_zone5";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a link to itself", [&] { tree.Symlink("class/thermal/thermal_zone1", "thermal_zone1"); }},
      {"a dangling link", [&] { tree.Symlink("class/thermal/thermal_zone2", "../../devices/virtual/thermal/gone"); }},
      {"a regular file", [&] { tree.WriteFile("class/thermal/thermal_zone3", "acpitz\n"); }},
      {"a link to a regular file",
       [&] {
         tree.WriteFile("devices/virtual/thermal/plain", "acpitz\n");
         tree.Symlink("class/thermal/thermal_zone4", "../../devices/virtual/thermal/plain");
       }},
      {"a type that is a directory",
       [&] {
         tree.WriteFile(zone5 + "/type/acpitz", "acpitz\n");
         tree.WriteFile(zone5 + "/temp", "50000\n");
         tree.Symlink("class/thermal/thermal_zone5", "../../" + zone5);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    APIRET status = ACPI_RC_UNREADABLE;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(NamesOf(WalkZones(&status)), std::vector<std::string>{"THM0"});
    EXPECT_EQ(status, ACPI_RC_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    for (int n = 1; n <= 5; ++n) tree.RemoveFile("class/thermal/thermal_zone" + std::to_string(n));
  }
}

// Only a cdevK link that reaches a cooling device registered in this tree is
// a device; the rest are not listed.
TEST_F(SysfsNamesTest, ACoolingDeviceLinkMustReachADeviceOfTheTree) {
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  tree.AddProcessor(0, "\\_SB_.CPUS.C000");
  tree.AddProcessor(5, "\\_SB_.CPUS.C005");
  tree.Bind(0, 0, 1);
  // Elsewhere, a directory of the same name as a registered device.
  const std::string outside = std::filesystem::path(tree.Root()).parent_path() / "elsewhere" / "cooling_device5";
  std::filesystem::create_directories(outside);
  const struct {
    const char* why;
    std::string target;
  } links[] = {
      {"dangling", "../cooling_device9"},
      {"outside the tree", outside},
      {"not canonical", "../cooling_device05"},
      {"another tree's device by name", "../../../../elsewhere/cooling_device5"},
  };
  for (std::size_t k = 0; k < std::size(links); ++k) {
    const std::string cdev = SysfsTree::ZoneDir(0) + "/cdev" + std::to_string(k + 1);
    tree.Symlink(cdev, links[k].target);
    tree.WriteFile(cdev + "_trip_point", "1\n");
  }
  tree.Symlink("class/thermal/cooling_device05", "../../" + SysfsTree::CoolingDeviceDir(5));
  const auto passive = EvaluatePackage(OnlyZone(), "_PSL");
  ASSERT_TRUE(passive);
  EXPECT_EQ(NamesOf(*passive), std::vector<std::string>{"C000"});
}

// A type that cannot be read leaves open which zones there are: the walk
// fails with the cause, and the next walk looks again.
TEST_F(SysfsNamesTest, AZoneTypeThatCannotBeReadFailsTheWalkWithItsCause) {
  const struct {
    int error;
    const char* said;
  } cases[] = {{EACCES, "Permission denied"},
               {EMFILE, "Too many open files"},
               {ENFILE, "Too many open files in system"},
               {EIO, "Input/output error"},
               {EAGAIN, "Resource temporarily unavailable"},
               {ENOMEM, "Cannot allocate memory"}};
  AddLaptopZone(0, 45000, "\\_TZ_.THM0");
  tree.AddZone(1, "x86_pkg_temp", 52000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    FailSysfsReads("thermal_zone1/type", c.error);
    APIRET status = ACPI_RC_OK;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(WalkZones(&status).empty());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, ACPI_RC_UNREADABLE);
    EXPECT_EQ(said, "acpi_tests: cannot read " + tree.Root() + "/class/thermal/thermal_zone1/type: " + c.said + "\n");
    ClearSysfsReadFaults();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WalkedNames(), std::vector<std::string>{"THM0"});
    EXPECT_EQ(WalkZones(&status).size(), 1u);
    EXPECT_EQ(status, ACPI_RC_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

}  // namespace
