// The panel tray's module record: what the item shows, where it is shown
// (the status item on the bus or the driver's own icon), and the calls to
// the watcher. Only the queue's thread touches it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tray_picture.h"

struct sd_bus_slot;

namespace kalorvik::notify {

struct TrayState {
  bool started = false;  // the first reading came
  bool off = false;      // KALORVIK_TRAY=off

  tray::TrayContent content;
  bool attention = false;  // Status "NeedsAttention"
  std::string toolTip;
  bool sensor = false;  // what the tooltip was made from
  double passive = 0.0;
  double critical = 0.0;

  // The icon's pixmaps, drawn when first asked for after a change.
  tray::TrayContent drawn;
  bool drawnAny = false;
  std::vector<std::vector<std::uint8_t>> pixmaps;  // one per kIconSizes entry, ARGB32 big-endian

  // On the bus.
  sd_bus_slot* object = nullptr;  // the item's object
  sd_bus_slot* match = nullptr;   // the watcher's NameOwnerChanged
  sd_bus_slot* call = nullptr;    // GetNameOwner or RegisterStatusNotifierItem in flight
  bool registering = false;       // the call is the registration
  std::uint64_t callSince = 0;    // real milliseconds
  bool settled = false;           // the first question about a watcher has an answer
  bool registered = false;        // a watcher took the item
  bool activate = false;          // Activate asked since the loop's last turn

  // The driver's own icon.
  bool driverAsked = false;
  tray::TrayContent driverContent;

  bool said = false;  // the one line on standard error
};

TrayState& Tray();

// The driver's own icon shown, repainted or withdrawn as the item's place
// and content say.
void ArrangeTray();

}  // namespace kalorvik::notify
