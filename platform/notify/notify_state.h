// The desktop notification's module record: what the attention step last
// asked for, what the server shows, the call in flight and the connection.
// Only the queue's thread touches it.
#pragma once

#include <cstdint>
#include <string>

#include "notification_rate.h"

struct sd_bus;
struct sd_bus_slot;

namespace kalorvik::notify {

enum class Shown { kNothing, kNormal, kCritical };

struct NotifyState {
  Shown wanted = Shown::kNothing;
  std::string text;
  bool escalation = false;  // the wanted change may go past the rate

  Shown shown = Shown::kNothing;
  std::uint32_t id = 0;  // the server's id of what it shows, 0 for none
  RateRecord rate;

  sd_bus* bus = nullptr;
  bool libraryMissing = false;  // tried once; never again
  std::string libraryWhy;
  sd_bus_slot* call = nullptr;  // the call in flight
  Shown sending = Shown::kNothing;
  std::uint64_t callSince = 0;  // real milliseconds, for the answer's deadline
  std::string broken;           // why the connection is to be closed, "" while it is sound
  bool reached = false;         // the connection was up once
  bool finishing = false;       // the program is ending: nothing new is sent

  bool said = false;  // the one line on standard error
  // The bus's address: the environment's, unless the test controls set one.
  bool addressSet = false;
  std::string address;
};

NotifyState& State();

// The one line saying there are no desktop notifications, and why.
void SayUnavailable(const std::string& why);

// Sends what is wanted when the server shows something else, no call is in
// flight and the rate allows it.
void Flush();

}  // namespace kalorvik::notify
