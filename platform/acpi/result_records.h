// Lays results out in a caller's buffer as ACPIRESULT records.
#pragma once

#include "acpi_library.h"
#include "namespace_backend.h"

namespace kalorvik::acpi {

// ACPI_RC_TOO_BIG, writing nothing, when the value does not fit.
APIRET WriteResult(const ObjectValue& value, ACPIBUFFER& buffer);
APIRET WriteNameSegment(const NameSegment& segment, ACPIBUFFER& buffer);

}  // namespace kalorvik::acpi
