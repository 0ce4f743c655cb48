// WinFlashWindow: a frame asks for the user's attention until told to stop,
// over the display driver.
#include "pm_core.h"

BOOL WinFlashWindow(HWND hwndFrame, BOOL fFlash) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwndFrame);
  if (!w || !w->isFrame) return FALSE;
  w->flashing = fFlash != FALSE;
  kalorvik::pm::Count(kalorvik::pm::Counted::kFlash, hwndFrame);
  kalorvik::pm::DisplayDriver* d = kalorvik::pm::DriverOf(*w);
  if (!d || s.displayLost) return FALSE;
  return d->Flash(hwndFrame, fFlash != FALSE) ? TRUE : FALSE;
}
