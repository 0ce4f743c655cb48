// The integer part of a double as a 32-bit signed value, truncated toward
// zero. Out-of-range values saturate and NaN gives 0: converting them
// directly would be undefined.
#pragma once

#include <climits>
#include <cmath>

inline int IntegerPart(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}
