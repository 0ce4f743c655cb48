/*
 * Checks fixed-point formatting of doubles against hand-picked texts, against small buffers and
 * against a reference on random values. Every case with a real buffer for the whole text goes
 * through one helper, which also compares the returned length with the text. The buffer test calls
 * the formatter directly, since there the two differ.
 */
#include "crt.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number_format_reference.h"

namespace {

// The length check holds only for uncut text. 2048 bytes are ample: the largest double has 309
// digits before the point.
std::string Format(double value, int decimals) {
  char text[2048];
  int length = CrtFormatFixed(text, sizeof text, value, decimals);
  EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
  return text;
}

TEST(CrtFormatFixed, RoundsTheShortestDecimalForm) {
  struct Case {
    double value;
    int decimals;
    std::string text;
  };
  // Halves go away from zero, judged on the shortest decimal that reads back as the same double:
  // 0.15 is stored slightly below 0.15 yet gives 0.2. A minus sign survives rounding to zero, a
  // negative count of decimals acts as 0, and NaN loses its sign.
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
  // The return value is the full length, 7 for "-1234.5", while size 4 leaves room for three
  // characters and the terminator.
  EXPECT_EQ(CrtFormatFixed(text, 4, -1234.5, 1), 7);
  EXPECT_STREQ(text, "-12");
  EXPECT_EQ(text[4], 'x');

  EXPECT_EQ(CrtFormatFixed(text, 1, 7.0, 0), 1);
  EXPECT_STREQ(text, "");
  // With size 0 a null buffer is allowed, so a caller can measure first: 23 digits, the point and
  // 2 decimals make 26.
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
        // Two decimals plus 0.005, such as 12.345, land near a tie when two decimals are asked
        // for.
        value = std::round(physical(random) * 100) / 100 + 0.005;
        break;  // near halves
    }
    // Random bit patterns include infinities and NaNs; the table above covers those.
    if (!std::isfinite(value)) continue;
    int decimals = decimalsOf(random);
    SCOPED_TRACE(::testing::Message() << std::hexfloat << value << " with " << decimals);
    ASSERT_EQ(Format(value, decimals), kalorvik::testing::ReferenceFixed(value, decimals));
  }
}

}  // namespace
