// A temperature hovering at a trip must not change what the desktop shows on
// every tick: at most one change a minute, except that an escalation goes at
// once unless another went within the minute.
#pragma once

#include <cstdint>

namespace kalorvik::notify {

constexpr std::uint64_t kRateInterval = 60000;  // ms

struct RateRecord {
  bool sentAny = false;
  std::uint64_t lastSent = 0;
  bool escalatedAny = false;
  std::uint64_t lastEscalation = 0;
};

bool RateAllows(const RateRecord& rate, std::uint64_t now, bool escalation);
void RateSent(RateRecord& rate, std::uint64_t now, bool escalation);

}  // namespace kalorvik::notify
