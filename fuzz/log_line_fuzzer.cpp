// The strict reading of a log line over any bytes: it never reads outside
// the input, a refused line names a field and an offset inside it, and a
// line it takes as whole is exactly what the program writes for the values
// read (for numbers short enough to come back digit for digit).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "log_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of its own, so that a read past the end is caught.
  std::string copy(reinterpret_cast<const char*>(data), size);
  const std::string_view text(copy);
  const kalorvik::LogLineResult r = kalorvik::ParseLogLine(text);
  if (!r) {
    if (r.wrong == kalorvik::LogField::kNone || r.offset > size) std::abort();
    return 0;
  }
  const kalorvik::LogLine& l = r.line;
  // Longer numbers are not printed back digit for digit.
  for (double v : {l.current, l.critical, l.passive, l.active})
    if (std::fabs(v) >= 1e14) return 0;
  const kalorvik::LogStamp& s = l.stamp;
  char line[160];
  std::snprintf(line, sizeof line, "%.1f %.1f %.1f %.1f %02d.%02d.%04d %02d:%02d:%02d\r\n", l.current, l.critical,
                l.passive, l.active, s.day, s.month, s.year, s.hour, s.minute, s.second);
  if (text != line) {
    std::fprintf(stderr, "read as whole: \"%.*s\", written back: \"%s\"\n", static_cast<int>(size), copy.data(), line);
    std::abort();
  }
  return 0;
}
