// CrtFormatFixed against a slow reference that does the rounding on the
// decimal text of the shortest form, for any double, decimals and buffer size.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crt.h"
#include "number_format_reference.h"

namespace {

[[noreturn]] void Mismatch(double value, int decimals, std::size_t size, const std::string& want,
                           const std::string& got, int length) {
  std::fprintf(stderr, "CrtFormatFixed(%a, %d) into %zu bytes: want \"%s\", got \"%s\" (length %d)\n", value, decimals,
               size, want.c_str(), got.c_str(), length);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  double value;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      value = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
      break;
    // Values of the kind the program prints, with exact halves among them.
    case 1:
      value = in.ConsumeIntegralInRange(-400000, 400000) / 1000.0;
      break;
    case 2:
      value = in.ConsumeIntegralInRange(-8000, 8000) / 4.0;
      break;
    default:
      value = in.ConsumeFloatingPoint<double>();
      break;
  }
  // Mostly what the program asks for; sometimes far beyond, clamps included.
  int decimals = in.ConsumeIntegralInRange(0, 3);
  if (in.ConsumeBool()) decimals = in.ConsumeIntegralInRange(-5, 1200);
  const std::size_t room = in.ConsumeBool() ? 2048 : in.ConsumeIntegralInRange<std::size_t>(0, 40);

  // Exactly `room` bytes on the heap, so a write past them is caught.
  std::vector<char> buffer(room + 1, '\x7f');
  char* area = room ? buffer.data() : nullptr;
  const int length = CrtFormatFixed(area, room, value, decimals);

  std::string want = kalorvik::testing::ReferenceFixed(value, decimals > 1100 ? 1100 : decimals);
  if (buffer[room] != '\x7f') Mismatch(value, decimals, room, want, "wrote past the buffer", length);
  if (length != static_cast<int>(want.size())) Mismatch(value, decimals, room, want, "(length)", length);
  if (room == 0) return 0;
  const std::string got(area, strnlen(area, room));
  if (got.size() == room) Mismatch(value, decimals, room, want, "(not terminated)", length);
  if (got != want.substr(0, room - 1)) Mismatch(value, decimals, room, want, got, length);
  return 0;
}
