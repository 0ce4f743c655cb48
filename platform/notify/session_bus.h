// The connection to the D-Bus session bus, made without waiting and driven
// by the message loop.
#pragma once

#include <cstdint>
#include <string>

#include "sd_bus_library.h"

namespace kalorvik::notify {

// The session bus's address as libsystemd finds the user's bus:
// DBUS_SESSION_BUS_ADDRESS when set, else the socket $XDG_RUNTIME_DIR/bus
// when it exists; "" for no session bus.
std::string SessionBusAddress();

// The library and a connection on its way up (or up), or null: with no
// session bus silently, otherwise said once. The loop services it from now on.
const SdBus* Connect();

// The same for the tray at start: nothing is said, so that the first change
// of attention says it as before.
const SdBus* ConnectQuietly();

// The connection's library while a connection is up or on its way, else null.
const SdBus* ConnectedBus();

// The call in flight given up (said once, with `why`); the connection stays.
void GiveUpCall(const std::string& why);

// Closes the connection without waiting, after a failure (said once, with
// `why`) or for good; what the server showed is forgotten.
void Disconnect(const std::string& why);

// The connection's descriptor, -1 for none.
int BusFd();

// One turn of the loop's service: the connection's work without waiting,
// the answer's deadline, then what is wanted.
void ServiceBus();

// The program is ending: what the server shows is closed, whatever the rate
// says, and the connection written out for at most kFinishWithin, answered
// or not; then it is closed.
constexpr std::uint64_t kFinishWithin = 200;  // ms
void FinishBus();

// Real milliseconds, for the deadline on the server's answer: the server is
// a process of its own, whatever clock the loop runs on.
std::uint64_t RealMilliseconds();

}  // namespace kalorvik::notify
