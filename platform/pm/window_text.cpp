// WinSetWindowText: a frame's text is its title on the screen.
#include "pm_core.h"

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  pm::State& s = pm::S();
  pm::WindowRec* w = pm::LiveWindow(hwnd);
  if (!w) return FALSE;
  const std::string text = pszText ? pszText : "";
  // The title goes out once per change, not once per tick.
  if (text == w->title) return TRUE;
  w->title = text;
  ++w->titleChanges;
  if (w->isFrame && w->inDriver && s.driver) s.driver->SetTitle(hwnd, pm::Utf8FromCp866(text));
  return TRUE;
}
