// A kernel-like sysfs tree of the test's own as the namespace's root.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "acpi_results.h"
#include "sysfs_read_faults.h"
#include "sysfs_tree.h"

namespace kalorvik::testing {

class SysfsNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1); }
  void TearDown() override {
    unsetenv("KALORVIK_SYSFS_ROOT");
    ClearSysfsReadFaults();
  }

  // The kernel's layout of one ACPI zone with a processor and a fan.
  void AddLaptopZone(int n, long long temp, const std::string& path) {
    tree.AddZone(n, "acpitz", temp, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}}, path);
  }

  HACPI OnlyZone() {
    const auto zones = WalkZones();
    EXPECT_EQ(zones.size(), 1u);
    return zones.empty() ? HACPI_NONE : zones.front();
  }

  std::vector<std::string> WalkedNames() { return NamesOf(WalkZones()); }

  SysfsTree tree;
};

}  // namespace kalorvik::testing
