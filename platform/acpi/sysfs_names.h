// Names and numbers as the kernel and the ACPI library spell them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "namespace_backend.h"

namespace kalorvik::acpi {

// The highest object number given a name of its own (see acpi_library.h):
// the kernel hands out the lowest free number, so a machine would need this
// many zones at once.
constexpr int kMaxNumbered = 1091663;
// The highest number named after its kind's letters.
constexpr int kMaxLettered = 18575;

// "thermal_zone12" -> 12 for the prefix "thermal_zone", as the kernel writes
// numbers (no sign, no leading zero, at most kMaxNumbered); nothing otherwise.
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix);

std::string_view Basename(std::string_view path);

// "TZ07", "T123", "TAAA": `letter` and `second` then the number; "A000" and
// on past kMaxLettered (acpi_library.h). 0 <= number <= kMaxNumbered.
NameSegment NumberedName(char letter, char second, int number);

// The last segment of an ACPI path such as "\_TZ_.THM0", padded to four.
std::optional<NameSegment> SegmentOfPath(std::string_view path);

// The name from the ACPI path of the node that the device directory's
// `device` link reaches, or, for a platform device (fans are), of that
// device's firmware node.
std::optional<NameSegment> AcpiNameOf(const std::string& dir);

// Millidegrees Celsius to tenths of kelvin, rounding half away from zero;
// nothing below absolute zero or past what the kernel's int holds.
std::optional<std::uint64_t> TenthsOfKelvin(std::optional<long long> milli);

}  // namespace kalorvik::acpi
