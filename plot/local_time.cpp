// Wall-clock stamps to epoch seconds with the C library's zone rules.
#include "local_time.h"

#include <ctime>

namespace kalorvik {
namespace {

// The readings of a wall-clock time: one, or two in a repeated hour; false
// when there is none the library can give.
bool Readings(const LogStamp& s, int minute, int second, std::int64_t out[2]) {
  std::tm tm{};
  tm.tm_year = s.year - 1900;
  tm.tm_mon = s.month - 1;
  tm.tm_mday = s.day;
  tm.tm_hour = s.hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  std::tm first = tm;
  const std::time_t a = std::mktime(&first);
  if (a == static_cast<std::time_t>(-1)) return false;
  out[0] = out[1] = a;
  if (first.tm_isdst < 0) return true;
  // The other reading exists when it maps back to the same wall-clock time.
  std::tm other = tm;
  other.tm_isdst = first.tm_isdst ? 0 : 1;
  const std::time_t b = std::mktime(&other);
  std::tm back{};
  if (b != a && localtime_r(&b, &back) != nullptr && back.tm_isdst == (first.tm_isdst ? 0 : 1) &&
      back.tm_hour == s.hour && back.tm_min == minute && back.tm_sec == second && back.tm_mday == s.day &&
      back.tm_mon == s.month - 1 && back.tm_year == s.year - 1900)
    out[1] = b;
  return true;
}

}  // namespace

bool LocalClock::Load(const LogStamp& stamp, int key) {
  std::int64_t start[2], last[2];
  if (!Readings(stamp, 0, 0, start) || !Readings(stamp, 59, 59, last)) return false;
  if (last[0] - start[0] != 3599 || last[1] - start[1] != 3599) return false;
  base_[0] = start[0];
  base_[1] = start[1];
  key_ = key;
  return true;
}

bool LocalClock::Slow(const LogStamp& stamp, std::int64_t previous, std::int64_t* epoch) {
  key_ = -1;
  std::int64_t t[2];
  if (!Readings(stamp, stamp.minute, stamp.second, t)) return false;
  *epoch = Pick(t[0], t[1], previous);
  return true;
}

}  // namespace kalorvik
