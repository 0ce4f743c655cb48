// WinAlarm and WinMessageBox, over the display driver.
#include <thread>

#include "pm_core.h"

BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (kalorvik::pm::Observer* o = s.observer) o->Alarm(hwndDesktop, rgfType);
  if (rgfType > WA_ERROR) return FALSE;
  if (std::this_thread::get_id() == s.ownerThread.load(std::memory_order_relaxed)) {
    if (s.driver && !s.displayLost) s.driver->Beep();
    return TRUE;
  }
  // The display connection is the initializing thread's: its loop rings it.
  s.beepPending.store(true, std::memory_order_relaxed);
  kalorvik::pm::WakeQueue();
  return TRUE;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  const std::string text = pszText ? pszText : "";
  const std::string caption = pszCaption ? pszCaption : "";
  if (kalorvik::pm::Observer* o = s.observer) o->MessageBox(hwndParent, hwndOwner, text, caption, idWindow, flStyle);
  if (!s.driver) return MBID_ERROR;
  // A lost display can show nothing; standard error is still told.
  if (s.displayLost)
    return kalorvik::pm::MessageBoxOnStderr(kalorvik::pm::Utf8FromCp866(caption), kalorvik::pm::Utf8FromCp866(text));
  return kalorvik::pm::RunModal(*s.driver, kalorvik::pm::Utf8FromCp866(caption), kalorvik::pm::Utf8FromCp866(text),
                                flStyle);
}
