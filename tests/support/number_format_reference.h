// A slow reference for the platform's fixed-point formatting: the digits of
// the shortest round-trip form written out in full positional notation, cut
// to `decimals` places and rounded on the text (a first dropped digit of 5
// or more carries into the kept ones, away from zero). NaN gives "nan",
// infinities "inf" and "-inf", a negative `decimals` counts as 0.
#pragma once

#include <string>

namespace kalorvik::testing {

std::string ReferenceFixed(double value, int decimals);

}  // namespace kalorvik::testing
