// A temperature hovering at a trip must not change what the desktop shows on
// every tick: at most one change a minute. An escalation to the critical trip
// goes at once, but only once in a spell of attention (from the first
// notification to its close), so that hovering at the critical trip falls
// under the minute as well.
#pragma once

#include <cstdint>

namespace kalorvik::notify {

constexpr std::uint64_t kRateInterval = 60000;  // ms

struct RateRecord {
  bool sentAny = false;
  std::uint64_t lastSent = 0;
  bool escalated = false;  // this spell's escalation has gone
};

bool RateAllows(const RateRecord& rate, std::uint64_t now, bool escalation);
// `closing`: the change ends the spell.
void RateSent(RateRecord& rate, std::uint64_t now, bool escalation, bool closing);

}  // namespace kalorvik::notify
