// WinFlashWindow: a frame asks for the user's attention until told to stop,
// over the display driver.
#include "pm_core.h"

BOOL WinFlashWindow(HWND hwndFrame, BOOL fFlash) {
  pm::CoreState& s = pm::Core();
  pm::WindowRec* w = pm::FindWindow(hwndFrame);
  if (!w || !w->isFrame) return FALSE;
  w->flashing = fFlash != FALSE;
  pm::Count(pm::Counted::kFlash, hwndFrame);
  pm::DisplayDriver* d = pm::DriverOf(*w);
  if (!d || s.displayLost) return FALSE;
  return d->Flash(hwndFrame, fFlash != FALSE) ? TRUE : FALSE;
}
