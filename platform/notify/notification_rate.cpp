// The once-a-minute rule for what the desktop shows.
#include "notification_rate.h"

namespace kalorvik::notify {

bool RateAllows(const RateRecord& rate, std::uint64_t now, bool escalation) {
  if (!rate.sentAny || now - rate.lastSent >= kRateInterval) return true;
  return escalation && (!rate.escalatedAny || now - rate.lastEscalation >= kRateInterval);
}

void RateSent(RateRecord& rate, std::uint64_t now, bool escalation) {
  rate.sentAny = true;
  rate.lastSent = now;
  if (!escalation) return;
  rate.escalatedAny = true;
  rate.lastEscalation = now;
}

}  // namespace kalorvik::notify
