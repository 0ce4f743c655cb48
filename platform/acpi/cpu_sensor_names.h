// The CPU's own sensors, read on machines without ACPI thermal zones: the one
// list of the hwmon chip names and thermal zone types that count as the CPU.
// README.md ("Which sensors") and packaging/kalorvik.1 name every entry, and a
// test fails when one is missing there; the sysfs fuzzer builds its trees
// from these lists too.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace kalorvik::acpi {

// class/hwmon/hwmonN whose `name` is one of these measures the CPU.
inline constexpr auto kCpuHwmonChips =
    std::to_array<std::string_view>({"coretemp", "k10temp", "zenpower", "k8temp", "via_cputemp", "cpu_thermal"});

// A thermal zone measures the CPU when its `type` is one of kCpuZoneTypes, or
// contains one of kCpuZoneTypeParts in any case (cpu-thermal, soc_thermal).
inline constexpr auto kCpuZoneTypes = std::to_array<std::string_view>({"x86_pkg_temp"});
inline constexpr auto kCpuZoneTypeParts = std::to_array<std::string_view>({"cpu", "soc"});

constexpr bool IsCpuHwmonChip(std::string_view name) {
  return std::find(kCpuHwmonChips.begin(), kCpuHwmonChips.end(), name) != kCpuHwmonChips.end();
}

constexpr bool IsCpuZoneType(std::string_view type) {
  // The parts are lower case; only ASCII letters are folded, as sysfs types are ASCII.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto contains = [&](std::string_view part) {
    return std::search(type.begin(), type.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == b; }) != type.end();
  };
  return std::find(kCpuZoneTypes.begin(), kCpuZoneTypes.end(), type) != kCpuZoneTypes.end() ||
         std::any_of(kCpuZoneTypeParts.begin(), kCpuZoneTypeParts.end(), contains);
}

}  // namespace kalorvik::acpi
