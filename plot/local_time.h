// The log's stamps, local wall-clock times without an offset, as seconds
// since the epoch in the zone of TZ. mktime runs only when the date or hour
// changes; within an hour the seconds are added. Where the clock is set back
// for the end of summer time the repeated hour has two readings, and the one
// that goes on from the previous line is taken, so the autumn night is
// continuous rather than a jump back.
#pragma once

#include <cstdint>

#include "log_line.h"

namespace kalorvik {

class LocalClock {
 public:
  // Seconds since the epoch of `stamp`, read as local time; `previous` is the
  // time of the line before (or INT64_MIN). False when the C library cannot
  // convert it.
  bool ToEpoch(const LogStamp& stamp, std::int64_t previous, std::int64_t* epoch) {
    const int key = ((stamp.year * 13 + stamp.month) * 32 + stamp.day) * 24 + stamp.hour;
    if (key != key_ && !Load(stamp, key)) return Slow(stamp, previous, epoch);
    const std::int64_t into = stamp.minute * 60 + stamp.second;
    *epoch = Pick(base_[0] + into, base_[1] + into, previous);
    return true;
  }

 private:
  // Takes the hour's readings into the cache; false when the hour is not
  // uniform (an offset that changes within it), which then goes line by line.
  bool Load(const LogStamp& stamp, int key);
  bool Slow(const LogStamp& stamp, std::int64_t previous, std::int64_t* epoch);
  // Of two readings (equal when there is one), the first not before
  // `previous`, else the later.
  static std::int64_t Pick(std::int64_t a, std::int64_t b, std::int64_t previous) {
    if (a == b) return a;
    if (a > b) {
      const std::int64_t t = a;
      a = b;
      b = t;
    }
    return a >= previous ? a : b;
  }

  int key_ = -1;
  std::int64_t base_[2] = {0, 0};
};

}  // namespace kalorvik
