#include "number_format_reference.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kalorvik::testing {

std::string ReferenceFixed(double value, int decimals) {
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
    if (i < 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i];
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

}  // namespace kalorvik::testing
