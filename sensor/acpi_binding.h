// The sensor's binding to the ACPI access library: the three entry points it
// calls and the argument values it passes to them.
#pragma once

#include <acpi_library.h>

constexpr ULONG WALK_UNLIMITED_DEPTH = 0xFFFFFFFFu;
constexpr ULONG NAME_AREA_SIZE = 5;  // four characters and a NUL
