// What each namespace behind the entry points provides; the entry points
// check arguments and lay results out in the caller's buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "acpi_library.h"

namespace kalorvik::acpi {

struct ObjectValue {
  bool isPackage = false;
  std::uint64_t integer = 0;
  std::vector<HACPI> elements;  // package: referenced objects, HACPI_NONE for nothing
};

using NameSegment = std::array<char, 4>;

class Namespace {
 public:
  virtual ~Namespace() = default;
  // The objects a walk visits, in order, and the status it ends with after them.
  virtual APIRET ListObjects(ULONG type, std::vector<HACPI>& objects) = 0;
  virtual APIRET Evaluate(HACPI object, std::string_view name, ObjectValue& value) = 0;
  virtual APIRET Name(HACPI object, NameSegment& segment) = 0;
};

Namespace& SysfsNamespace();
Namespace& ActiveNamespace();
// Null selects sysfs again.
void SelectNamespace(Namespace* space);

}  // namespace kalorvik::acpi
