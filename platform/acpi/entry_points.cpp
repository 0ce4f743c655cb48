// The three entry points: argument checks, then the active namespace.
#include <vector>

#include "acpi_library.h"
#include "namespace_backend.h"
#include "result_records.h"

using namespace kalorvik::acpi;

namespace kalorvik::acpi {
namespace {
// Null stands for the sysfs namespace. The pointer is borrowed: nothing here deletes it, so a
// selected namespace must outlive its use.
Namespace* selected = nullptr;
}

Namespace& ActiveNamespace() {
  return selected ? *selected : SysfsNamespace();
}
void SelectNamespace(Namespace* space) {
  selected = space;
}

}  // namespace kalorvik::acpi

APIRET AcpiWalkObjects(ULONG type, HACPI start, ULONG maxDepth, PFNACPIVISITOR visitor, PVOID context,
                       HACPI* stoppedAt) {
  // Cleared before the argument checks, so even a refused call leaves HACPI_NONE here rather than
  // the caller's old value.
  if (stoppedAt) *stoppedAt = HACPI_NONE;
  if (!visitor || start == HACPI_NONE) return ACPI_RC_BAD_ARGUMENT;
  // Every object lies directly below the root.
  if (start != HACPI_ROOT || maxDepth == 0) return ACPI_RC_OK;

  std::vector<HACPI> objects;
  const APIRET status = ActiveNamespace().ListObjects(type, objects);
  // The list is finished before the first visit. Whatever it holds is visited even when status is
  // an error, and that error is returned only if no visitor stops the walk.
  for (HACPI object : objects) {
    if (visitor(object, context) != 0) {
      if (stoppedAt) *stoppedAt = object;
      return ACPI_RC_STOPPED;
    }
  }
  return status;
}

APIRET AcpiEvaluate(HACPI object, PCSZ name, PVOID arguments, ACPIBUFFER* result) {
  // Evaluation takes no arguments, so a non-null pointer is refused.
  if (object == HACPI_NONE || !name || arguments || !result || !result->pointer) return ACPI_RC_BAD_ARGUMENT;
  if (object == HACPI_ROOT) return ACPI_RC_ABSENT;

  ObjectValue value;
  const APIRET status = ActiveNamespace().Evaluate(object, name, value);
  // A failed evaluation returns before the caller's buffer is touched, capacity included.
  if (status != ACPI_RC_OK) return status;
  return WriteResult(value, *result);
}

APIRET AcpiObjectName(HACPI object, ULONG kind, ACPIBUFFER* name) {
  if (object == HACPI_NONE || kind != ACPI_NAME_SEGMENT || !name || !name->pointer) return ACPI_RC_BAD_ARGUMENT;
  if (object == HACPI_ROOT) return ACPI_RC_ABSENT;

  NameSegment segment;
  const APIRET status = ActiveNamespace().Name(object, segment);
  if (status != ACPI_RC_OK) return status;
  return WriteNameSegment(segment, *name);
}
