#include "crt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Format(double value, int decimals) {
  char text[2048];
  int length = CrtFormatFixed(text, sizeof text, value, decimals);
  EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
  return text;
}

// Slow reference: the shortest form's digits placed around the point as a
// decimal string, then rounded as a string.
std::string Reference(double value, int decimals) {
  char form[64];
  auto [end, ec] = std::to_chars(form, form + sizeof form, value, std::chars_format::scientific);
  std::string scientific(form, end);
  bool negative = scientific[0] == '-';
  if (negative) scientific.erase(0, 1);
  std::size_t e = scientific.find('e');
  std::string mantissa = scientific.substr(0, e);
  int exponent = std::stoi(scientific.substr(e + 1));
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
  std::string s;
  if (exponent < 0) {
    s = "0." + std::string(-exponent - 1, '0') + mantissa;
  } else if (static_cast<std::size_t>(exponent) + 1 >= mantissa.size()) {
    s = mantissa + std::string(exponent + 1 - mantissa.size(), '0');
  } else {
    s = mantissa.substr(0, exponent + 1) + "." + mantissa.substr(exponent + 1);
  }
  std::string whole = s, fraction;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    whole = s.substr(0, dot);
    fraction = s.substr(dot + 1);
  }
  bool roundUp = fraction.size() > static_cast<std::size_t>(decimals) && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  std::string number = whole + fraction;
  if (roundUp) {
    int i = static_cast<int>(number.size()) - 1;
    while (i >= 0 && number[i] == '9') number[i--] = '0';
    if (i >= 0)
      ++number[i];
    else
      number.insert(number.begin(), '1');
  }
  std::string result = number.substr(0, number.size() - decimals);
  if (decimals > 0) result += "." + number.substr(number.size() - decimals);
  return (negative ? "-" : "") + result;
}

TEST(CrtFormatFixed, RoundsTheShortestDecimalForm) {
  struct Case {
    double value;
    int decimals;
    std::string text;
  };
  const Case cases[] = {
      {44.5, 0, "45"},
      {44.25, 1, "44.3"},
      {0.15, 1, "0.2"},
      {-0.4, 0, "-0"},
      {92.5, 0, "93"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {0.4999, 0, "0"},
      {9.95, 1, "10.0"},
      {999999.5, 0, "1000000"},
      {5e-324, 0, "0"},
      {5e-324, 1, "0.0"},
      {-5e-324, 1, "-0.0"},
      {0.0, 0, "0"},
      {-0.0, 0, "-0"},
      {0.0, 2, "0.00"},
      {45.0, 1, "45.0"},
      {-273.15, 1, "-273.2"},
      {1e22, 0, "10000000000000000000000"},
      {1e22, 1, "10000000000000000000000.0"},
      {0.05, 1, "0.1"},
      {0.04, 1, "0.0"},
      {0.96, 1, "1.0"},
      {123.456, 5, "123.45600"},
      {2.5, -3, "3"},
      {1.7976931348623157e308, 0, "17976931348623157" + std::string(292, '0')},
      {1e300, 0, "1" + std::string(300, '0')},
      {std::numeric_limits<double>::quiet_NaN(), 0, "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
      {std::numeric_limits<double>::infinity(), 1, "inf"},
      {-std::numeric_limits<double>::infinity(), 0, "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " with " << c.decimals);
    EXPECT_EQ(Format(c.value, c.decimals), c.text);
  }
}

TEST(CrtFormatFixed, CutsToTheBufferAndReportsTheFullLength) {
  char text[8];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(CrtFormatFixed(text, 4, -1234.5, 1), 7);
  EXPECT_STREQ(text, "-12");
  EXPECT_EQ(text[4], 'x');

  EXPECT_EQ(CrtFormatFixed(text, 1, 7.0, 0), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(CrtFormatFixed(nullptr, 0, 1e22, 2), 26);
}

TEST(CrtFormatFixed, MatchesTheDecimalReferenceForRandomDoubles) {
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<int> decimalsOf(0, 20);
  std::uniform_real_distribution<double> physical(-300.0, 300.0);
  for (int n = 0; n < 20000; ++n) {
    double value;
    switch (n % 3) {
      case 0:
        value = std::bit_cast<double>(random());
        break;  // any bit pattern
      case 1:
        value = physical(random);
        break;
      default:
        value = std::round(physical(random) * 100) / 100 + 0.005;
        break;  // near halves
    }
    if (!std::isfinite(value)) continue;
    int decimals = decimalsOf(random);
    SCOPED_TRACE(::testing::Message() << std::hexfloat << value << " with " << decimals);
    ASSERT_EQ(Format(value, decimals), Reference(value, decimals));
  }
}

}  // namespace
