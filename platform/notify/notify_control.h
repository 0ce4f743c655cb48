// For the test controls: where the session bus is, a fresh start, and
// whether everything asked for has gone out and been answered.
#pragma once

#include <string>

namespace kalorvik::notify {

// The session bus's address instead of the environment's; "" for none.
void UseSessionBusAddress(const std::string& address);

// Closes the connection and forgets everything, the line said included.
void ResetNotifications();

// Runs the connection without waiting; true once nothing is in flight and
// nothing wanted can go out now.
bool NotificationsSettled();

// The loaded sd-bus's connection descriptor, -1 for none.
int NotificationBusFd();

}  // namespace kalorvik::notify
