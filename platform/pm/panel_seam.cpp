// The panel's tray through the core: the frame's records stay as the window
// services keep them, and the driver is asked only while it has the display.
#include "panel_seam.h"

#include <cstdlib>

#include "pm_core.h"

namespace kalorvik::pm {

namespace {

DisplayDriver* LiveDriver() {
  CoreState& s = Core();
  return s.driver && !s.displayLost ? s.driver.get() : nullptr;
}

}  // namespace

void BringFrameForward(unsigned long userTime) {
  if (!LiveDriver()) return;
  const HWND frame = FirstFrame();
  if (frame == NULLHANDLE) return;
  // The core's records (shown, active) and the driver's show, raise and
  // activate as for any call; no move or size, so the frame's procedure is
  // not asked to adjust. Then what the driver adds for a user's request.
  WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
  const WindowRec* w = FindWindow(frame);
  if (DisplayDriver* d = w && LiveDriver() ? DriverOf(*w) : nullptr) d->BringForward(frame, userTime);
}

bool ShowDriverTrayIcon(const tray::TrayContent& content) {
  DisplayDriver* d = LiveDriver();
  return d && d->ShowTrayIcon(content);
}

void WithdrawDriverTrayIcon() {
  if (DisplayDriver* d = LiveDriver()) d->WithdrawTrayIcon();
}

const char* PanelEnvironment(const char* name) {
  CoreState& s = Core();
  return s.environment ? s.environment(name) : std::getenv(name);
}

}  // namespace kalorvik::pm
