// The list of display drivers and the chooser, with every line the choice
// puts on standard error.
#include "driver_list.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "crt.h"
#include "pm_core.h"

namespace kalorvik::pm {
namespace {

// ---- What the choice says on standard error ----
// Names and causes come from outside (the environment, the loader): shown escaped.

void Say(const std::string& line) {
  // The line goes in as an argument, so a percent sign in a display name or cause is not read as a
  // format.
  CrtMessage("%s", line.c_str());
}

std::string CannotOpenDisplay(const char* display, const std::string& cause) {
  std::string line = "cannot open display \"" + CrtShownText(display) + "\"";
  if (!cause.empty()) line += ": " + CrtShownText(cause.c_str());
  return line;
}

std::string UnknownDriver(const char* name) {
  std::string line = "KALORVIK_DRIVER=\"" + CrtShownText(name) + "\" names no driver; the choices are";
  // The first name follows a space and later ones a comma: "the choices are wayland, x11,
  // headless".
  const char* separator = " ";
  for (const DriverEntry& entry : DriverList()) {
    line += separator;
    line += entry.name;
    separator = ", ";
  }
  return line;
}

std::string NothingToConnectTo(const char* driver) {
  return "KALORVIK_DRIVER=" + std::string(driver) + ": no display to connect to";
}

constexpr const char* kRunningHeadless = "no display; running without a window";

// ---- The drivers ----

std::unique_ptr<DisplayDriver> StartX11(std::string& why) {
  const char* display = DriverEnvironment("DISPLAY");
  // With `why` left empty, the walk in ChooseDriver moves on without a word, while a driver asked
  // for by name gets the NothingToConnectTo line.
  if (!display || !*display) return nullptr;
  std::string cause;
  if (auto driver = CreateX11Driver(display, cause)) return driver;
  why = CannotOpenDisplay(display, cause);
  return nullptr;
}

std::unique_ptr<DisplayDriver> StartHeadless(std::string& /*why*/) {
  Say(kRunningHeadless);
  return CreateHeadlessDriver();
}

std::unique_ptr<DisplayDriver> StartWayland(std::string& why) {
  std::string cause;
  if (auto driver = CreateWaylandDriver(cause)) return driver;
  if (!cause.empty()) why = "wayland: " + cause;
  return nullptr;
}

// Headless has to stay last: it needs no display, so an entry after it would not be reached.
const DriverEntry kDrivers[] = {
    {"wayland", StartWayland},
    {"x11", StartX11},
    {"headless", StartHeadless},
};

std::unique_ptr<DisplayDriver> Headless() {
  std::string unused;
  return StartHeadless(unused);
}

}  // namespace

std::span<const DriverEntry> DriverList() {
  return kDrivers;
}

const char* DriverEnvironment(const char* name) {
  const CoreState& s = Core();
  // The replacement source answers alone: a null from it does not fall back to getenv.
  return s.environment ? s.environment(name) : std::getenv(name);
}

std::unique_ptr<DisplayDriver> ChooseDriver() {
  std::string why;
  const char* wanted = DriverEnvironment("KALORVIK_DRIVER");
  if (wanted && *wanted) {
    for (const DriverEntry& entry : DriverList()) {
      // The match is exact and case-sensitive, so "X11" ends at UnknownDriver.
      if (std::strcmp(entry.name, wanted) != 0) continue;
      if (auto driver = entry.create(why)) return driver;
      Say(why.empty() ? NothingToConnectTo(entry.name) : why);
      // A driver asked for by name that fails goes straight to headless; the others are not tried.
      return Headless();
    }
    Say(UnknownDriver(wanted));
    return Headless();
  }
  for (const DriverEntry& entry : DriverList()) {
    // StartX11 leaves `why` untouched when DISPLAY is unset, so without this the reason wayland
    // just gave would be said a second time.
    why.clear();
    if (auto driver = entry.create(why)) return driver;
    if (!why.empty()) Say(why);
  }
  return Headless();
}

}  // namespace kalorvik::pm
