// The test controls' way in: the bus address, a reset, and settling.
#include "notify_control.h"

#include "notification_rate.h"
#include "notify_state.h"
#include "platform_clock.h"
#include "session_bus.h"
#include "tray_state.h"

namespace kalorvik::notify {

void UseSessionBusAddress(const std::string& address) {
  NotifyState& s = State();
  s.addressSet = true;
  s.address = address;
}

void ResetNotifications() {
  // Goes first: the slots and the connection are released through handles held in the two records,
  // which the next lines overwrite.
  Disconnect("");
  State() = NotifyState{};
  Tray() = TrayState{};
}

bool NotificationsSettled() {
  NotifyState& s = State();
  ServiceBus();
  // Tested only after the turn above, since that turn may itself have closed the connection.
  if (!s.bus) return true;
  if (s.call) return false;
  return s.wanted == s.shown || !RateAllows(s.rate, kalorvik::clock::Now(), s.escalation);
}

int NotificationBusFd() {
  return BusFd();
}

}  // namespace kalorvik::notify
