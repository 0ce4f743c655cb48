// The strict reading of a log line, by hand: one pass over the bytes, no
// locale, no allocation. A year of log is 31 million lines, so this is the
// plot's inner loop.
#include "log_line.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ostream>

namespace kalorvik {
namespace {

// Tenths up to this many digits are exact in a double; longer numbers (which
// the log allows, up to 309 digits) take the slow, exact path.
constexpr int kFastDigits = 15;

// Plain comparisons, unlike isdigit, depend on no locale and accept a char with a negative value.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A temperature at text[*at] followed by `end`; moves *at past `end`.
bool ParseTemperature(std::string_view text, std::size_t* at, char end, double* value) {
  // Work on a copy: *at stays at the start of the field when parsing fails, and ParseLogLine
  // reports it as the offset.
  std::size_t i = *at;
  const std::size_t start = i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  std::uint64_t tenths = 0;
  while (i < text.size() && IsDigit(text[i])) tenths = tenths * 10 + static_cast<unsigned>(text[i++] - '0');
  const std::size_t count = i - digits;
  // "0.5" passes, but "07.5" and ".5" do not: a number has one spelling.
  if (count == 0 || (count > 1 && text[digits] == '0')) return false;
  // The length test comes first, so that the point, the decimal and `end` can be read without
  // passing the text's end.
  if (i + 3 > text.size() || text[i] != '.' || !IsDigit(text[i + 1]) || text[i + 2] != end) return false;
  tenths = tenths * 10 + static_cast<unsigned>(text[i + 1] - '0');
  // At most 14 whole digits and the decimal make 15, below 2^53, so one division gives the nearest
  // double: "39.5" becomes 395 / 10.0. With more digits `tenths` may have wrapped round, and
  // from_chars reads the text again from its sign.
  if (count < kFastDigits) {
    *value = static_cast<double>(tenths) / 10.0;
    if (negative) *value = -*value;
  } else if (std::from_chars(text.data() + start, text.data() + i + 2, *value).ec != std::errc()) {
    return false;
  }
  *at = i + 3;
  return true;
}

// Two digits at p, or -1.
int TwoDigits(const char* p) {
  // The second character is looked at only when the first is a digit; the caller has checked that
  // both exist.
  if (!IsDigit(p[0]) || !IsDigit(p[1])) return -1;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

// `month` must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int DaysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

LogLineResult Wrong(LogField field, std::size_t offset) {
  return {field, offset, {}};
}

}  // namespace

LogLineResult ParseLogLine(std::string_view text) {
  LogLineResult result{LogField::kNone, 0, {}};
  LogLine& line = result.line;
  std::size_t at = 0;
  double* const values[] = {&line.current, &line.critical, &line.passive, &line.active};
  for (int i = 0; i < 4; ++i) {
    // Fields 1 to 4 of LogField are the temperatures in this order, so i + 1 names the one that
    // failed.
    if (!ParseTemperature(text, &at, ' ', values[i])) return Wrong(static_cast<LogField>(i + 1), at);
  }
  // dd.mm.yyyy hh:mm:ss, then CR LF.
  const std::size_t date = at, time = at + 11, end = at + 19;
  // For "39.5 32.0 30.0 35.0 07.03.2006 14:05:09" and CR LF, date is 20, time 31 and end 39.
  // Having 31 bytes makes p[0] to p[10] readable, the blank after the year included.
  if (text.size() < time) return Wrong(LogField::kDate, date);
  const char* p = text.data() + date;
  LogStamp& s = line.stamp;
  s.day = TwoDigits(p);
  s.month = TwoDigits(p + 3);
  const int century = TwoDigits(p + 6), year = TwoDigits(p + 8);
  // A -1 from TwoDigits fails these range tests too. The month must pass before DaysIn is called.
  if (p[2] != '.' || p[5] != '.' || s.day < 1 || s.month < 1 || s.month > 12 || century < 0 || year < 0 || p[10] != ' ')
    return Wrong(LogField::kDate, date);
  s.year = century * 100 + year;
  if (s.day > DaysIn(s.month, s.year)) return Wrong(LogField::kDate, date);
  if (text.size() < end) return Wrong(LogField::kTime, time);
  p = text.data() + time;
  s.hour = TwoDigits(p);
  s.minute = TwoDigits(p + 3);
  s.second = TwoDigits(p + 6);
  if (p[2] != ':' || p[5] != ':' || s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59 || s.second < 0 ||
      s.second > 60)
    return Wrong(LogField::kTime, time);
  // The exact size refuses bytes after the LF as well as a missing CR.
  if (text.size() != end + 2 || text[end] != '\r' || text[end + 1] != '\n') return Wrong(LogField::kLineEnd, end);
  return result;
}

const char* LogFieldName(LogField field) {
  switch (field) {
    case LogField::kNone:
      return "none";
    case LogField::kCurrent:
      return "current";
    case LogField::kCritical:
      return "critical";
    case LogField::kPassive:
      return "passive";
    case LogField::kActive:
      return "active";
    case LogField::kDate:
      return "date";
    case LogField::kTime:
      return "time";
    case LogField::kLineEnd:
      return "line end";
  }
  return "?";
}

std::string DescribeLogLine(const LogLineResult& result) {
  // snprintf cuts at 159 characters, so a very long temperature shortens the text and cannot
  // overrun it.
  char text[160];
  if (result) {
    const LogLine& l = result.line;
    const LogStamp& s = l.stamp;
    std::snprintf(text, sizeof text, "whole line %.1f %.1f %.1f %.1f %02d.%02d.%04d %02d:%02d:%02d", l.current,
                  l.critical, l.passive, l.active, s.day, s.month, s.year, s.hour, s.minute, s.second);
  } else {
    std::snprintf(text, sizeof text, "wrong %s at byte %zu", LogFieldName(result.wrong), result.offset);
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, LogField field) {
  return out << LogFieldName(field);
}
std::ostream& operator<<(std::ostream& out, const LogLineResult& result) {
  return out << DescribeLogLine(result);
}

}  // namespace kalorvik
