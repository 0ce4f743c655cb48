// Test control: make reads of sysfs files fail with a chosen errno (ENODATA,
// EIO), which ordinary files in a test's temporary tree cannot produce.
#pragma once

#include <string_view>

namespace kalorvik::acpi {

// Every later read of a file whose path ends in `pathSuffix` fails with `error`.
void FailSysfsReads(std::string_view pathSuffix, int error);
void ClearSysfsReadFaults();

}  // namespace kalorvik::acpi
