// The once-a-minute rule for what the desktop shows.
#include "notification_rate.h"

namespace kalorvik::notify {

bool RateAllows(const RateRecord& rate, std::uint64_t now, bool escalation) {
  if (!rate.sentAny || now - rate.lastSent >= kRateInterval) return true;
  return escalation && !rate.escalated;
}

void RateSent(RateRecord& rate, std::uint64_t now, bool escalation, bool closing) {
  rate.sentAny = true;
  rate.lastSent = now;
  if (escalation) rate.escalated = true;
  if (closing) rate.escalated = false;
}

}  // namespace kalorvik::notify
