// The sensor's binding to the ACPI access library: the three entry points it
// calls and the argument values it passes to them.
#pragma once

#include <acpi_library.h>

constexpr ULONG kWalkUnlimitedDepth = 0xFFFFFFFFu;
constexpr ULONG kNameAreaSize = 5;  // four characters and a NUL
