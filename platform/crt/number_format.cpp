// Fixed-point formatting with the platform's rounding. glibc rounds the
// binary value (44.5 prints as "44"); this rounds the shortest decimal form
// that identifies the double, as the platform's runtime does.
#include "crt.h"

#include <charconv>
#include <cmath>

namespace {

// Decimal places beyond this are all zeros for every double anyway; the cap
// keeps the full length well inside an int.
constexpr int kMaxDecimals = 1100;

// Writes into the caller's buffer, cutting what does not fit, and counts the
// length of the full text.
struct TextSink {
  char* buffer;
  std::size_t size;
  std::size_t length = 0;

  void Put(char c) {
    if (size > 0 && length < size - 1) buffer[length] = c;
    ++length;
  }
  void Put(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  int Finish() {
    if (size > 0) buffer[length < size ? length : size - 1] = '\0';
    return static_cast<int>(length);
  }
};

}  // namespace

int CrtFormatFixed(char* buffer, std::size_t size, double value, int decimals) {
  TextSink out{buffer, size};
  if (std::isnan(value)) {
    out.Put("nan");
    return out.Finish();
  }
  if (std::signbit(value)) out.Put('-');
  if (std::isinf(value)) {
    out.Put("inf");
    return out.Finish();
  }
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;

  // Shortest round-trip form as d.ddde±x: at most 17 digits and an exponent.
  char form[40];
  auto [end, ec] = std::to_chars(form, form + sizeof form, std::fabs(value), std::chars_format::scientific);
  if (ec != std::errc()) return out.Finish();  // cannot happen for a finite double

  // digits[0..count) with the decimal point after `intDigits` of them
  // (intDigits may be negative or beyond count: zeros fill the gap).
  char digits[24];
  int count = 0;
  const char* p = form;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  if (p < end) {
    const char* e = p + 1;
    if (e < end && *e == '+') ++e;  // from_chars takes no plus sign
    std::from_chars(e, end, exponent);
  }
  int intDigits = exponent + 1;

  int keep = intDigits + decimals;
  if (keep < count) {
    bool roundUp = keep >= 0 && digits[keep] >= '5';
    count = keep < 0 ? 0 : keep;
    if (roundUp) {
      int i = count - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        for (int j = count; j > 0; --j) digits[j] = digits[j - 1];
        digits[0] = '1';
        ++count;
        ++intDigits;
      }
    }
  }

  auto digitAt = [&](int index) { return (index >= 0 && index < count) ? digits[index] : '0'; };
  if (intDigits <= 0) {
    out.Put('0');
  } else {
    for (int i = 0; i < intDigits; ++i) out.Put(digitAt(i));
  }
  if (decimals > 0) {
    out.Put('.');
    for (int i = 0; i < decimals; ++i) out.Put(digitAt(intDigits + i));
  }
  return out.Finish();
}
