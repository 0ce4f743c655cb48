#include "x11_properties.h"

namespace kalorvik::pm::x11 {
namespace {

std::optional<std::vector<unsigned char>> Read(Display* dpy, Window window, Atom name, Atom type, int format,
                                               unsigned long& count) {
  Atom actual = None;
  int actualFormat = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  count = 0;
  const int status = XGetWindowProperty(dpy, window, name, 0, 1 << 16, False, type, &actual, &actualFormat, &count,
                                        &after, &data);
  std::optional<std::vector<unsigned char>> out;
  if (status == Success && data && actual == type && actualFormat == format) {
    const std::size_t size = format == 32 ? count * sizeof(long) : count;
    out.emplace(data, data + size);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

std::optional<std::vector<long>> ReadCardinals(Display* dpy, Window window, Atom name, Atom type,
                                               std::size_t minItems) {
  unsigned long count = 0;
  const auto bytes = Read(dpy, window, name, type, 32, count);
  if (!bytes || count < minItems || count == 0) return std::nullopt;
  const long* items = reinterpret_cast<const long*>(bytes->data());
  return std::vector<long>(items, items + count);
}

std::optional<std::string> ReadBytes(Display* dpy, Window window, Atom name, Atom type) {
  unsigned long count = 0;
  const auto bytes = Read(dpy, window, name, type, 8, count);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace kalorvik::pm::x11
