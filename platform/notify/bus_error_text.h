// What a D-Bus error name means to the user: the name alone says little, so
// the line says in words what failed and gives the name after it.
#pragma once

#include <string>

namespace kalorvik::notify {

// "no notification server on the session bus
// (org.freedesktop.DBus.Error.ServiceUnknown)" for the `peer` "notification
// server"; null or empty for a name the answer did not carry.
std::string BusErrorText(const char* name, const char* peer);

}  // namespace kalorvik::notify
