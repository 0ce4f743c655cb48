// Reading the library's result records back in tests.
#pragma once

#include <acpi_library.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kalorvik::testing {

// Wraps the library's calls so that a test can compare plain values. The evaluating helpers hand
// the library a 320-byte buffer on the stack, check the return code and the record's type, and
// copy the fields out by byte offset with Field, whose memcpy needs no alignment of the source. A
// failed call and a record of another type both come back as nullopt, so a test that needs the
// code itself calls the library directly.
template <typename T>
T Field(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

inline std::optional<std::uint64_t> EvaluateInteger(HACPI object, const char* name) {
  alignas(8) unsigned char area[320];
  ACPIBUFFER buffer = {sizeof area, area};
  if (AcpiEvaluate(object, name, nullptr, &buffer) != ACPI_RC_OK) return std::nullopt;
  if (Field<ULONG>(area, 0) != ACPI_TYPE_INTEGER) return std::nullopt;
  return Field<std::uint64_t>(area, 8);
}

inline std::optional<std::vector<HACPI>> EvaluatePackage(HACPI object, const char* name) {
  alignas(8) unsigned char area[320];
  ACPIBUFFER buffer = {sizeof area, area};
  if (AcpiEvaluate(object, name, nullptr, &buffer) != ACPI_RC_OK) return std::nullopt;
  if (Field<ULONG>(area, 0) != ACPI_TYPE_PACKAGE) return std::nullopt;
  std::vector<HACPI> elements;
  // The pointer at offset 8 leads to the element records, which lie in `area`, so the handles are
  // copied out before it goes away.
  const auto* first = Field<const unsigned char*>(area, 8);
  for (ULONG i = 0; i < Field<ULONG>(area, 4); ++i) elements.push_back(Field<HACPI>(first + i * sizeof(ACPIRESULT), 8));
  return elements;
}

inline std::string NameOf(HACPI object) {
  // Four characters and a terminator: the library refuses a four-byte buffer.
  char area[5] = "----";
  ACPIBUFFER buffer = {sizeof area, area};
  if (AcpiObjectName(object, ACPI_NAME_SEGMENT, &buffer) != ACPI_RC_OK) return "(failed)";
  return std::string(area, strnlen(area, sizeof area));
}

inline std::vector<std::string> NamesOf(const std::vector<HACPI>& objects) {
  std::vector<std::string> names;
  for (HACPI object : objects) names.push_back(NameOf(object));
  return names;
}

// `context` must be the vector that WalkZones passes; returning 0 lets the walk go on.
inline ULONG CollectInto(HACPI object, PVOID context) {
  static_cast<std::vector<HACPI>*>(context)->push_back(object);
  return 0;
}

// Zones visited before a walk fails are still returned, so check `status` too.
inline std::vector<HACPI> WalkZones(APIRET* status = nullptr) {
  std::vector<HACPI> zones;
  const APIRET rc = AcpiWalkObjects(ACPI_TYPE_THERMAL_ZONE, HACPI_ROOT, 0xFFFFFFFF, CollectInto, &zones, nullptr);
  if (status) *status = rc;
  return zones;
}

}  // namespace kalorvik::testing
