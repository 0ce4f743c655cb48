// WinAlarm and WinMessageBox, over the display driver.
#include "crt_process.h"
#include "pm_core.h"

BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType) {
  pm::State& s = pm::S();
  s.test.alarms.push_back({hwndDesktop, rgfType, ++s.test.sequence});
  if (rgfType > WA_ERROR) return FALSE;
  if (s.driver && !s.displayLost) s.driver->Beep();
  return TRUE;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle) {
  pm::State& s = pm::S();
  const std::string text = pszText ? pszText : "";
  const std::string caption = pszCaption ? pszCaption : "";
  s.test.boxes.push_back({hwndParent, hwndOwner, text, caption, idWindow, flStyle, ++s.test.sequence});
  if (!s.driver) return MBID_ERROR;
  // A lost display can show nothing; the headless form still tells stderr.
  std::unique_ptr<pm::DisplayDriver> fallback;
  pm::DisplayDriver* driver = s.driver.get();
  if (s.displayLost) {
    fallback = pm::CreateHeadlessDriver();
    driver = fallback.get();
  }
  const ULONG answer =
      driver->MessageBox(pm::Utf8FromCp866(caption), pm::Utf8FromCp866(text), flStyle, crt::CloseSignalFd());
  if (s.test.messageBoxAnswer != 0 && s.driverName == "headless") return s.test.messageBoxAnswer;
  return answer;
}
