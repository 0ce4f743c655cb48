// One line of kalor.log read back strictly: four temperatures with one
// decimal, the local date and time, CR LF. Whatever is not exactly such a
// line is refused, naming the first field that is wrong, so that a reader
// can skip torn and foreign lines and a test can say what broke.
//
//   const kalorvik::LogLineResult r = kalorvik::ParseLogLine("39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n");
//   if (r) use(r.line.current, r.line.stamp.hour);
//   else std::cerr << r;  // e.g. "wrong passive at byte 10"
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kalorvik {

// The parts of a line, in their order; kNone when nothing is wrong.
enum class LogField { kNone, kCurrent, kCritical, kPassive, kActive, kDate, kTime, kLineEnd };

// "current", "critical", "passive", "active", "date", "time", "line end" ("none").
const char* LogFieldName(LogField field);

// The stamp's fields as written: day.month.year hour:minute:second.
struct LogStamp {
  int day, month, year, hour, minute, second;
};

struct LogLine {
  double current, critical, passive, active;
  LogStamp stamp;
};

struct LogLineResult {
  LogField wrong;      // the first field that is not as written, or kNone
  std::size_t offset;  // the byte where that field starts
  LogLine line;        // only when nothing is wrong
  explicit operator bool() const { return wrong == LogField::kNone; }
};

// `text` must be the whole line with its CR LF and nothing after it. A
// temperature is -?(0|[1-9][0-9]*)\.[0-9]; the stamp is a real date
// (dd.mm.yyyy) and time (hh:mm:ss, a leap second allowed).
LogLineResult ParseLogLine(std::string_view text);

// "whole line 39.5 32.0 30.0 35.0 07.03.2006 14:05:09" or "wrong passive at byte 10".
std::string DescribeLogLine(const LogLineResult& result);
std::ostream& operator<<(std::ostream& out, LogField field);
std::ostream& operator<<(std::ostream& out, const LogLineResult& result);

}  // namespace kalorvik
