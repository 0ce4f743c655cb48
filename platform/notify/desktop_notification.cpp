// DesktopNotify: the attention step's notices become what the desktop
// should show, sent when the connection, the call in flight and the rate
// allow.
#include "desktop_notification.h"

#include <cerrno>

#include "crt.h"
#include "notification_calls.h"
#include "notify_state.h"
#include "platform_clock.h"
#include "session_bus.h"

namespace kalorvik::notify {

// Holds one shared state that moves the desktop towards what was last asked for. DesktopNotify
// records the wanted level and text, and Flush sends them when no call is in flight. Requests made
// meanwhile overwrite each other, and the answer to a successful call runs Flush again.
NotifyState& State() {
  static NotifyState state;
  return state;
}

void SayUnavailable(const std::string& why) {
  NotifyState& s = State();
  if (s.said) return;
  s.said = true;
  CrtMessage("no desktop notification: %s", CrtShownText(why.c_str()).c_str());
}

void Flush() {
  NotifyState& s = State();
  if (s.wanted == s.shown || s.call || !s.broken.empty() || s.finishing) return;
  const std::uint64_t now = kalorvik::clock::Now();
  if (!RateAllows(s.rate, now, s.escalation)) return;
  // With id 0 there is nothing to close, so the goal counts as reached without connecting or
  // calling RateSent.
  if (s.wanted == Shown::kNothing && s.id == 0) {
    s.shown = Shown::kNothing;  // nothing of ours is shown to close
    s.rate.escalated = false;
    return;
  }
  const SdBus* bus = Connect();
  if (!bus) return;
  const bool sent = s.wanted == Shown::kNothing ? SendClose(*bus, s.id)
                                                : SendNotify(*bus, s.text, s.wanted == Shown::kCritical ? 2 : 1, s.id);
  // A sent call is not yet answered: its answer sets shown, not this function. After a failed send
  // the rate and the escalation flag stay as they were.
  if (!sent) return;
  RateSent(s.rate, now, s.escalation, s.wanted == Shown::kNothing);
  s.escalation = false;
}

}  // namespace kalorvik::notify

void DesktopNotify(PCSZ text, ULONG notice) {
  using kalorvik::notify::Shown;
  kalorvik::notify::NotifyState& s = kalorvik::notify::State();
  switch (notice) {
    case DN_ATTENTION:
      s.wanted = Shown::kNormal;
      break;
    case DN_CRITICAL_ATTENTION:
      s.wanted = Shown::kCritical;
      break;
    case DN_ESCALATION:
      s.wanted = Shown::kCritical;
      s.escalation = true;
      break;
    case DN_BELOW:
      s.wanted = Shown::kNothing;
      break;
    default:
      return;
  }
  // A newer notice of another kind cancels an escalation that has not been sent yet.
  if (notice != DN_ESCALATION) s.escalation = false;
  s.text = text ? text : "";
  kalorvik::notify::Flush();
}
