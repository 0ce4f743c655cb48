// The display drivers as one list, tried in order, and the chooser that
// reads it: the first driver that starts, or the one KALORVIK_DRIVER names.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "display_driver.h"

namespace kalorvik::pm {

struct DriverEntry {
  const char* name;  // as KALORVIK_DRIVER names it, and as the driver's Name() says
  // The driver, or nothing with `why` saying what stood in the way. Nothing
  // with `why` empty: the driver has nothing to connect to here (its
  // display is not named), which the chooser passes over in silence.
  std::unique_ptr<DisplayDriver> (*create)(std::string& why);
};

// Every driver in the order tried; headless, last, always starts.
std::span<const DriverEntry> DriverList();

// KALORVIK_DRIVER's driver when it is set and not empty, else the first of
// the list that starts. What could not start, or an unknown name, is said
// on standard error, and the program runs headless.
std::unique_ptr<DisplayDriver> ChooseDriver();

// The environment as drivers read it (DISPLAY, ...): getenv, or the test
// controls' source.
const char* DriverEnvironment(const char* name);

}  // namespace kalorvik::pm
