// The words for the error names a notification call meets.
#include "bus_error_text.h"

#include <cstring>

namespace kalorvik::notify {

namespace {

struct ErrorWords {
  const char* name;  // ending in '.' for every name under it
  const char* words;
};

constexpr const char* kDBus = "org.freedesktop.DBus.Error.";

// The bus's own errors, after kDBus.
const ErrorWords kWords[] = {
    {"ServiceUnknown", "no notification server on the session bus"},
    {"NameHasNoOwner", "no notification server on the session bus"},
    {"Spawn.", "the session bus could not start the notification server"},
    {"NoReply", "no answer from the notification server"},
    {"Timeout", "no answer from the notification server"},
    {"TimedOut", "no answer from the notification server"},
    {"Disconnected", "the session bus went away"},
    {"AccessDenied", "the session bus refused the call"},
    {"AuthFailed", "the session bus refused the call"},
    {"NoMemory", "the session bus is out of resources"},
    {"LimitsExceeded", "the session bus is out of resources"},
    {"UnknownMethod", "the notification server does not know the call"},
    {"UnknownObject", "the notification server does not know the call"},
    {"UnknownInterface", "the notification server does not know the call"},
    {"InvalidArgs", "the notification server does not take the call's arguments"},
    {"InvalidSignature", "the notification server does not take the call's arguments"},
};

const char* WordsFor(const char* name) {
  const std::size_t prefix = std::strlen(kDBus);
  if (std::strncmp(name, kDBus, prefix) == 0) {
    const char* rest = name + prefix;
    for (const ErrorWords& w : kWords) {
      const std::size_t n = std::strlen(w.name);
      const bool under = w.name[n - 1] == '.';
      if (under ? std::strncmp(rest, w.name, n) == 0 : std::strcmp(rest, w.name) == 0) return w.words;
    }
  }
  return "the notification server refused the notification";
}

}  // namespace

std::string BusErrorText(const char* name) {
  if (!name || !*name) return "the notification server answered with an unnamed error";
  return std::string(WordsFor(name)) + " (" + name + ")";
}

}  // namespace kalorvik::notify
