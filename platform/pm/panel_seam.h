// What the panel's tray asks of the window services: the program's frame
// brought forward, the driver's own tray icon, and the environment the
// drivers read.
#pragma once

#include "tray_picture.h"

namespace kalorvik::pm {

// The first frame shown, raised and activated, as far as the driver can:
// the user asked for it at the display server's time `userTime` (0 when
// none is known).
void BringFrameForward(unsigned long userTime);

// The driver's own tray icon with `content`, or withdrawn. False when the
// driver has no tray of its own.
bool ShowDriverTrayIcon(const tray::TrayContent& content);
void WithdrawDriverTrayIcon();

// A variable as the drivers see it (the test controls may put in their own).
const char* PanelEnvironment(const char* name);

}  // namespace kalorvik::pm
