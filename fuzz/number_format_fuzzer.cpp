// CrtFormatFixed against a slow reference that does the rounding on the
// decimal text of the shortest form, for any double, decimals and buffer size.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crt.h"

namespace {

// The shortest round-trip form's digits written out in full positional
// notation, cut to `decimals` places and rounded on the text: the first
// dropped digit 5 or more carries into the kept ones.
std::string Reference(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return sign + "inf";
  if (decimals < 0) decimals = 0;

  // Scientific: the plain form would spell large integers out exactly
  // (744390975208814542848), more digits than identify the double.
  char shortest[64];
  const auto result =
      std::to_chars(shortest, shortest + sizeof shortest, std::fabs(value), std::chars_format::scientific);
  std::string text(shortest, result.ptr);

  // Mantissa digits and the power of ten of the last one.
  std::string digits;
  int scale = 0;
  const auto e = text.find('e');
  const std::string mantissa = text.substr(0, e);
  if (e != std::string::npos) scale = std::atoi(text.c_str() + e + 1);
  const auto point = mantissa.find('.');
  if (point == std::string::npos) {
    digits = mantissa;
  } else {
    digits = mantissa.substr(0, point) + mantissa.substr(point + 1);
    scale -= static_cast<int>(mantissa.size() - point - 1);
  }
  // value = digits × 10^scale; make it an integer count of 10^-decimals with
  // one more digit to round on.
  const int shift = scale + decimals + 1;
  if (shift >= 0) {
    digits += std::string(shift, '0');
  } else if (static_cast<std::size_t>(-shift) >= digits.size()) {
    digits = "0";
  } else {
    digits.resize(digits.size() - static_cast<std::size_t>(-shift));
  }
  const bool up = digits.back() >= '5';
  digits.pop_back();
  if (digits.empty()) digits = "0";
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) digits.insert(digits.begin(), '1');
    else ++digits[i];
  }
  if (digits.size() <= static_cast<std::size_t>(decimals))
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
  std::size_t lead = 0;
  while (lead + 1 < whole && digits[lead] == '0') ++lead;
  std::string out = sign + digits.substr(lead, whole - lead);
  if (decimals > 0) out += "." + digits.substr(whole);
  return out;
}

[[noreturn]] void Mismatch(double value, int decimals, std::size_t size, const std::string& want,
                           const std::string& got, int length) {
  std::fprintf(stderr, "CrtFormatFixed(%a, %d) into %zu bytes: want \"%s\", got \"%s\" (length %d)\n", value,
               decimals, size, want.c_str(), got.c_str(), length);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  double value;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: value = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()); break;
    // Values of the kind the program prints, with exact halves among them.
    case 1: value = in.ConsumeIntegralInRange(-400000, 400000) / 1000.0; break;
    case 2: value = in.ConsumeIntegralInRange(-8000, 8000) / 4.0; break;
    default: value = in.ConsumeFloatingPoint<double>(); break;
  }
  // Mostly what the program asks for; sometimes far beyond, clamps included.
  int decimals = in.ConsumeIntegralInRange(0, 3);
  if (in.ConsumeBool()) decimals = in.ConsumeIntegralInRange(-5, 1200);
  const std::size_t room = in.ConsumeBool() ? 2048 : in.ConsumeIntegralInRange<std::size_t>(0, 40);

  // Exactly `room` bytes on the heap, so a write past them is caught.
  std::vector<char> buffer(room + 1, '\x7f');
  char* area = room ? buffer.data() : nullptr;
  const int length = CrtFormatFixed(area, room, value, decimals);

  std::string want = Reference(value, decimals > 1100 ? 1100 : decimals);
  if (buffer[room] != '\x7f') Mismatch(value, decimals, room, want, "wrote past the buffer", length);
  if (length != static_cast<int>(want.size())) Mismatch(value, decimals, room, want, "(length)", length);
  if (room == 0) return 0;
  const std::string got(area, strnlen(area, room));
  if (got.size() == room) Mismatch(value, decimals, room, want, "(not terminated)", length);
  if (got != want.substr(0, room - 1)) Mismatch(value, decimals, room, want, got, length);
  return 0;
}
