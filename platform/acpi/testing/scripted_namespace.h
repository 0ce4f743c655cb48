// Test control of the ACPI access library: an in-memory namespace that a
// test builds and changes between calls, in place of the kernel's sysfs.
//
//   ScriptedNamespace acpi;                 // switches to an empty namespace
//   HACPI fan = acpi.AddDevice("FAN0");
//   HACPI zone = acpi.AddZone("THM0");      // zones are walked in the order added
//   acpi.SetInteger(zone, "_TMP", 3182);
//   acpi.SetPackage(zone, "_AL0", {fan});
//   acpi.SetFailure(zone, "_CRT");          // evaluation fails
//   acpi.FailWalk(ACPI_RC_UNREADABLE, 1);   // the walk visits one zone, then fails
//   ...                                     // back to sysfs when `acpi` goes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acpi_library.h"

namespace kalorvik::testing {

// One call of AcpiEvaluate as the scripted namespace saw it.
struct ScriptedEvaluation {
  HACPI object;
  std::string name;
  bool operator==(const ScriptedEvaluation&) const = default;
};

// Switches the library to a fresh, empty scripted namespace for its
// lifetime, and back to sysfs after. Handles are never reused, not even
// across instances, so a stale handle from an earlier test is unknown.
class ScriptedNamespace {
 public:
  ScriptedNamespace();
  ~ScriptedNamespace();
  ScriptedNamespace(const ScriptedNamespace&) = delete;
  ScriptedNamespace& operator=(const ScriptedNamespace&) = delete;

  // A thermal zone below the root, visited by walks of ACPI_TYPE_THERMAL_ZONE
  // (or ACPI_TYPE_ANY) in the order added. `name` is padded with '_' or cut to
  // four characters.
  HACPI AddZone(std::string_view name);
  // A device below the root (ACPI_TYPE_DEVICE), e.g. a fan that a package refers to.
  HACPI AddDevice(std::string_view name);

  // Objects under `owner`; setting one replaces what was there.
  void SetInteger(HACPI owner, std::string_view object, std::uint64_t value);
  // Elements refer to these handles; HACPI_NONE makes an element refer to nothing.
  void SetPackage(HACPI owner, std::string_view object, std::vector<HACPI> elements);
  // Its evaluation returns `status` (non-zero).
  void SetFailure(HACPI owner, std::string_view object, APIRET status = ACPI_RC_UNREADABLE);
  void RemoveObject(HACPI owner, std::string_view object);

  // AcpiObjectName on `object` returns `status` and writes nothing.
  void FailName(HACPI object, APIRET status = ACPI_RC_UNREADABLE);

  // From now on every walk visits at most `afterVisits` objects, then returns
  // `status`; until HealWalk.
  void FailWalk(APIRET status, std::size_t afterVisits = 0);
  void HealWalk();

  // What the program asked for since this namespace began (or ClearLog).
  std::size_t WalkCount() const;
  const std::vector<ScriptedEvaluation>& Evaluations() const;
  void ClearLog();
};

}  // namespace kalorvik::testing
