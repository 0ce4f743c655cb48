// The StatusNotifierItem on the session bus: the object the watcher's host
// reads, its registration with org.kde.StatusNotifierWatcher, and its
// change signals.
#pragma once

#include "sd_bus_library.h"

namespace kalorvik::notify {

// The object, the watch on the watcher's name, and the question whether one
// is there, on a connection on its way up. False when the object could not
// be made (said once).
bool StartItem(const SdBus& bus);

// The item's New* signals for what changed; nothing while no watcher has it.
void SignalItemChanges(const SdBus& bus, bool icon, bool status, bool toolTip);

// One turn of the loop: an unanswered call given up after its deadline, an
// activation asked for done once.
void ServiceItem(const SdBus& bus);

// The connection is going: the item's slots are let go.
void DropItem(const SdBus& bus);

}  // namespace kalorvik::notify
