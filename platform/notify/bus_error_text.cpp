// The words for the error names a notification call meets.
#include "bus_error_text.h"

#include <cstring>

namespace kalorvik::notify {

namespace {

// Turns a D-Bus error name into a sentence for the user. WordsFor takes the first row that fits,
// and BusErrorText puts the peer between that row's two pieces of text, then adds the raw name in
// brackets. Names outside the bus's own prefix, and unlisted ones under it, get the kRefused
// wording.
struct ErrorWords {
  const char* name;   // ending in '.' for every name under it
  const char* words;  // before and after the peer's name
  // Null leaves the peer out of the sentence; an empty string still puts it in, at the end.
  const char* after;
};

constexpr const char* kDBus = "org.freedesktop.DBus.Error.";

// The bus's own errors, after kDBus.
const ErrorWords kWords[] = {
    {"ServiceUnknown", "no ", " on the session bus"},
    {"NameHasNoOwner", "no ", " on the session bus"},
    {"Spawn.", "the session bus could not start the ", ""},
    {"NoReply", "no answer from the ", ""},
    {"Timeout", "no answer from the ", ""},
    {"TimedOut", "no answer from the ", ""},
    {"Disconnected", "the session bus went away", nullptr},
    {"AccessDenied", "the session bus refused the call", nullptr},
    {"AuthFailed", "the session bus refused the call", nullptr},
    {"NoMemory", "the session bus is out of resources", nullptr},
    {"LimitsExceeded", "the session bus is out of resources", nullptr},
    {"UnknownMethod", "the ", " does not know the call"},
    {"UnknownObject", "the ", " does not know the call"},
    {"UnknownInterface", "the ", " does not know the call"},
    {"InvalidArgs", "the ", " does not take the call's arguments"},
    {"InvalidSignature", "the ", " does not take the call's arguments"},
};

constexpr ErrorWords kRefused = {"", "the ", " refused the call"};

const ErrorWords& WordsFor(const char* name) {
  const std::size_t prefix = std::strlen(kDBus);
  if (std::strncmp(name, kDBus, prefix) == 0) {
    const char* rest = name + prefix;
    for (const ErrorWords& w : kWords) {
      const std::size_t n = std::strlen(w.name);
      // A row name ending in a dot matches as a prefix, so "Spawn.ChildExited" fits "Spawn.",
      // while "NoReply" must match whole. Reading n - 1 needs a non-empty name, so kRefused could
      // not be a row here.
      const bool under = w.name[n - 1] == '.';
      if (under ? std::strncmp(rest, w.name, n) == 0 : std::strcmp(rest, w.name) == 0) return w;
    }
  }
  return kRefused;
}

}  // namespace

std::string BusErrorText(const char* name, const char* peer) {
  if (!name || !*name) return std::string("the ") + peer + " answered with an unnamed error";
  const ErrorWords& w = WordsFor(name);
  std::string text = w.words;
  if (w.after) text += std::string(peer) + w.after;
  return text + " (" + name + ")";
}

}  // namespace kalorvik::notify
