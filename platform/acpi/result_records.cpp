/*
 * Lays results out in the caller's buffer as ACPIRESULT records or a terminated name. The buffer's
 * capacity goes in as the room available and comes back as the bytes used. The size is checked
 * before anything is written, so ACPI_RC_TOO_BIG leaves both area and capacity as they were.
 */
#include "result_records.h"

#include <cstddef>
#include <cstring>

namespace kalorvik::acpi {
namespace {

// Fields go in byte by byte: the caller's area need not be aligned, and it is
// raw storage, not ACPIRESULT objects.
template <typename T>
void Put(unsigned char* record, std::size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}

void PutRecord(unsigned char* record, ULONG type, ULONG count) {
  // Zeroing first keeps the caller's old bytes out of padding and of fields this kind of record
  // does not set.
  std::memset(record, 0, sizeof(ACPIRESULT));
  Put(record, offsetof(ACPIRESULT, type), type);
  Put(record, offsetof(ACPIRESULT, count), count);
}

}  // namespace

APIRET WriteResult(const ObjectValue& value, ACPIBUFFER& buffer) {
  auto* area = static_cast<unsigned char*>(buffer.pointer);
  if (!value.isPackage) {
    if (buffer.capacity < sizeof(ACPIRESULT)) return ACPI_RC_TOO_BIG;
    PutRecord(area, ACPI_TYPE_INTEGER, 0);
    Put(area, offsetof(ACPIRESULT, integer), value.integer);
    buffer.capacity = sizeof(ACPIRESULT);
    return ACPI_RC_OK;
  }

  const std::size_t count = value.elements.size();
  // The first test keeps the subtraction from wrapping below zero, and dividing avoids overflow in
  // count times size. Room for three records leaves 3 - 1 = 2 elements after the header.
  if (buffer.capacity < sizeof(ACPIRESULT) || count > buffer.capacity / sizeof(ACPIRESULT) - 1) return ACPI_RC_TOO_BIG;
  unsigned char* first = area + sizeof(ACPIRESULT);
  PutRecord(area, ACPI_TYPE_PACKAGE, static_cast<ULONG>(count));
  // The pointer leads into the same buffer, right behind the header, so it holds only while the
  // buffer stays where it is.
  Put(area, offsetof(ACPIRESULT, elements),
      count ? reinterpret_cast<ACPIRESULT*>(first) : static_cast<ACPIRESULT*>(nullptr));
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* element = first + i * sizeof(ACPIRESULT);
    PutRecord(element, ACPI_TYPE_REFERENCE, 0);
    Put(element, offsetof(ACPIRESULT, reference), value.elements[i]);
  }
  buffer.capacity = static_cast<ULONG>((count + 1) * sizeof(ACPIRESULT));
  return ACPI_RC_OK;
}

APIRET WriteNameSegment(const NameSegment& segment, ACPIBUFFER& buffer) {
  if (buffer.capacity < segment.size() + 1) return ACPI_RC_TOO_BIG;
  auto* area = static_cast<char*>(buffer.pointer);
  std::memcpy(area, segment.data(), segment.size());
  area[segment.size()] = '\0';
  buffer.capacity = static_cast<ULONG>(segment.size() + 1);
  return ACPI_RC_OK;
}

}  // namespace kalorvik::acpi
