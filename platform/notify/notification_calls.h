// The notification server's two calls, sent without waiting; the answer
// comes through the message loop.
#pragma once

#include <cstdint>
#include <string>

#include "sd_bus_library.h"

namespace kalorvik::notify {

// org.freedesktop.Notifications.Notify with the program's name, icon and
// desktop entry, replacing `replacesId` (0 for none); urgency 1 or 2.
// On its answer State().id becomes the server's id. False when it could
// not be sent (said once).
bool SendNotify(const SdBus& bus, const std::string& body, std::uint8_t urgency, std::uint32_t replacesId);

// org.freedesktop.Notifications.CloseNotification of `id`.
bool SendClose(const SdBus& bus, std::uint32_t id);

// The same as the program ends: queued with no answer asked for.
bool SendLastClose(const SdBus& bus, std::uint32_t id);

}  // namespace kalorvik::notify
