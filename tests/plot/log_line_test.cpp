// The strict reading of a log line: what the program writes is read back
// exactly, and anything else names the first field that is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "log_line.h"

namespace {

using kalorvik::LogField;

// The expected values are double literals compared for equality, so the reader must arrive at the
// very double the compiler does.
struct Whole {
  const char* text;
  double current, critical, passive, active;
  kalorvik::LogStamp stamp;
};

TEST(LogLineTest, ReadsWholeLines) {
  // The rows also fix the edges of what is accepted: 29 February in the leap year 2024, second 60,
  // and a negative zero. Beyond 2^53, about 9.0e15, doubles no longer hold every whole number, so
  // reading 123456789012345678.9 as a count of tenths and dividing by ten could round twice and
  // miss.
  const Whole cases[] = {
      {"39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", 39.5, 32.0, 30.0, 35.0, {7, 3, 2006, 14, 5, 9}},
      {"0.0 0.0 0.0 0.0 01.01.1970 00:00:00\r\n", 0, 0, 0, 0, {1, 1, 1970, 0, 0, 0}},
      {"-5.0 100.0 -0.0 -273.1 31.12.2026 23:59:59\r\n", -5, 100, -0.0, -273.1, {31, 12, 2026, 23, 59, 59}},
      {"44.3 0.1 9.9 1234567.8 29.02.2024 12:00:60\r\n", 44.3, 0.1, 9.9, 1234567.8, {29, 2, 2024, 12, 0, 60}},
      // Past the digits a double holds exactly as tenths.
      {"123456789012345678.9 1.0 1.0 1.0 01.06.2026 08:30:00\r\n",
       123456789012345678.9,
       1,
       1,
       1,
       {1, 6, 2026, 8, 30, 0}},
  };
  for (const Whole& c : cases) {
    SCOPED_TRACE(c.text);
    const kalorvik::LogLineResult r = kalorvik::ParseLogLine(c.text);
    // Stops at a refused line, so the values below are compared only after a successful reading.
    ASSERT_TRUE(r) << r;
    EXPECT_EQ(r.line.current, c.current);
    EXPECT_EQ(r.line.critical, c.critical);
    EXPECT_EQ(r.line.passive, c.passive);
    EXPECT_EQ(r.line.active, c.active);
    // -0.0 == 0.0 holds, so the comparison of the values cannot tell them apart; the sign bit can.
    EXPECT_EQ(std::signbit(r.line.passive), std::signbit(c.passive));
    const kalorvik::LogStamp& s = r.line.stamp;
    EXPECT_EQ(s.day, c.stamp.day);
    EXPECT_EQ(s.month, c.stamp.month);
    EXPECT_EQ(s.year, c.stamp.year);
    EXPECT_EQ(s.hour, c.stamp.hour);
    EXPECT_EQ(s.minute, c.stamp.minute);
    EXPECT_EQ(s.second, c.stamp.second);
  }
}

struct Wrong {
  const char* name;
  // A std::string rather than a pointer, because one row holds a NUL that would end a C string
  // early.
  std::string text;
  LogField field;
  // Counted from 0, and where the wrong field starts, not the byte that spoils it: in "39.50 32.0"
  // the extra digit is at 4, the offset is 0.
  std::size_t offset;
};

TEST(LogLineTest, NamesTheFieldThatIsWrong) {
  // Numbers of four characters and their spaces put the fields at 0, 5, 10 and 15, the date at 20,
  // the time at 31 and the line end at 39. Where the line ends right after a whole number, the
  // next field is blamed at the place of the missing space: 9 for "39.5 32.0\r\n". A tab or a
  // second decimal after a number spoils that number itself. A fifth number is taken for the date,
  // and a line end with more bytes behind it is wrong at its own start, 39.
  const Wrong cases[] = {
      {"empty", "", LogField::kCurrent, 0},
      {"blank line", "\r\n", LogField::kCurrent, 0},
      {"foreign text", "Thermal zone \"THM0\"\r\n", LogField::kCurrent, 0},
      {"leading space", " 39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCurrent, 0},
      {"no decimal", "39 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCurrent, 0},
      {"two decimals", "39.50 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCurrent, 0},
      {"leading zero", "039.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCurrent, 0},
      {"plus sign", "+39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCurrent, 0},
      {"decimal comma", "39,5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCurrent, 0},
      {"not a number", "nan 32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCurrent, 0},
      {"two spaces", "39.5  32.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCritical, 5},
      {"lone minus", "39.5 -.0 30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCritical, 5},
      {"tab", "39.5 32.0\t30.0 35.0 07.03.2006 14:05:09\r\n", LogField::kCritical, 5},
      {"torn after two", "39.5 32.0 3", LogField::kPassive, 10},
      {"ends after two", "39.5 32.0\r\n", LogField::kPassive, 9},
      {"ends after four", "39.5 32.0 30.0 35.0\r\n", LogField::kDate, 19},
      {"two decimals, then the end", "39.5 32.00\r\n", LogField::kCritical, 5},
      {"three numbers", "39.5 32.0 30.0 07.03.2006 14:05:09\r\n", LogField::kActive, 15},
      {"five numbers", "39.5 32.0 30.0 35.0 1.0 07.03.2006 14:05:09\r\n", LogField::kDate, 20},
      {"day 32", "39.5 32.0 30.0 35.0 32.03.2006 14:05:09\r\n", LogField::kDate, 20},
      {"29 February 2023", "39.5 32.0 30.0 35.0 29.02.2023 14:05:09\r\n", LogField::kDate, 20},
      {"month 13", "39.5 32.0 30.0 35.0 07.13.2006 14:05:09\r\n", LogField::kDate, 20},
      {"day 0", "39.5 32.0 30.0 35.0 00.03.2006 14:05:09\r\n", LogField::kDate, 20},
      {"unknown stamp", "39.5 32.0 30.0 35.0 ??.??.???? ??:??:??\r\n", LogField::kDate, 20},
      {"ISO date", "39.5 32.0 30.0 35.0 2006-03-07 14:05:09\r\n", LogField::kDate, 20},
      {"short year", "39.5 32.0 30.0 35.0 07.03.06 14:05:09\r\n", LogField::kDate, 20},
      {"torn in the date", "39.5 32.0 30.0 35.0 07.03.20", LogField::kDate, 20},
      {"hour 24", "39.5 32.0 30.0 35.0 07.03.2006 24:05:09\r\n", LogField::kTime, 31},
      {"minute 60", "39.5 32.0 30.0 35.0 07.03.2006 14:60:09\r\n", LogField::kTime, 31},
      {"second 61", "39.5 32.0 30.0 35.0 07.03.2006 14:05:61\r\n", LogField::kTime, 31},
      {"no seconds", "39.5 32.0 30.0 35.0 07.03.2006 14:05\r\n", LogField::kTime, 31},
      {"torn in the time", "39.5 32.0 30.0 35.0 07.03.2006 14:0", LogField::kTime, 31},
      {"LF only", "39.5 32.0 30.0 35.0 07.03.2006 14:05:09\n", LogField::kLineEnd, 39},
      {"no line end", "39.5 32.0 30.0 35.0 07.03.2006 14:05:09", LogField::kLineEnd, 39},
      {"CR only", "39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r", LogField::kLineEnd, 39},
      {"trailing space", "39.5 32.0 30.0 35.0 07.03.2006 14:05:09 \r\n", LogField::kLineEnd, 39},
      {"Ctrl-Z", "39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n\x1a", LogField::kLineEnd, 39},
      {"two lines", "39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n39.5 32.0 30.0 35.0 07.03.2006 14:05:10\r\n",
       LogField::kLineEnd, 39},
      {"NUL inside", std::string("39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n").replace(2, 1, 1, '\0'),
       LogField::kCurrent, 0},
      {"too long for a double", std::string(400, '9') + ".0 1.0 1.0 1.0 01.06.2026 08:30:00\r\n", LogField::kCurrent,
       0},
  };
  for (const Wrong& c : cases) {
    SCOPED_TRACE(c.name);
    const kalorvik::LogLineResult r = kalorvik::ParseLogLine(c.text);
    EXPECT_FALSE(r);
    // Streaming r shows the field and offset actually found, in the form DescribesItself pins
    // down.
    EXPECT_EQ(r.wrong, c.field) << r;
    EXPECT_EQ(r.offset, c.offset) << r;
  }
}

// What a test's failure message shows.
TEST(LogLineTest, DescribesItself) {
  // A whole line is described by its values and stamp without the CR LF, a refused one by the
  // field's name and offset. The "x" stands third, after two numbers of five bytes each with their
  // space, hence passive at byte 10.
  std::ostringstream whole, wrong;
  whole << kalorvik::ParseLogLine("39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n");
  wrong << kalorvik::ParseLogLine("39.5 32.0 x 35.0 07.03.2006 14:05:09\r\n");
  EXPECT_EQ(whole.str(), "whole line 39.5 32.0 30.0 35.0 07.03.2006 14:05:09");
  EXPECT_EQ(wrong.str(), "wrong passive at byte 10");
  EXPECT_STREQ(kalorvik::LogFieldName(LogField::kLineEnd), "line end");
}

}  // namespace
