// Test control: make reads of sysfs files fail with a chosen errno (ENODATA,
// EIO), which ordinary files in a test's temporary tree cannot produce.
#pragma once

#include <string_view>

namespace kalorvik::testing {

// Every later read of a file whose path ends in `pathSuffix` fails with
// `error`; the path is the one the kernel resolved for the file's directory.
void FailSysfsReads(std::string_view pathSuffix, int error);
void ClearSysfsReadFaults();

}  // namespace kalorvik::testing
