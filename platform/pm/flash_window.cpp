// WinFlashWindow: a frame asks for the user's attention until told to stop,
// over the display driver.
#include "pm_core.h"

BOOL WinFlashWindow(HWND hwndFrame, BOOL fFlash) {
  pm::State& s = pm::S();
  pm::WindowRec* w = pm::LiveWindow(hwndFrame);
  if (!w || !w->isFrame) return FALSE;
  w->flashing = fFlash != FALSE;
  ++w->flashCalls;
  if (!s.driver || s.displayLost || !w->inDriver) return FALSE;
  return s.driver->Flash(hwndFrame, fFlash != FALSE) ? TRUE : FALSE;
}
