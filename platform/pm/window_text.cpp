// WinSetWindowText: a frame's text is its title on the screen.
#include "pm_core.h"

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  pm::WindowRec* w = pm::FindWindow(hwnd);
  if (!w) return FALSE;
  const std::string text = pszText ? pszText : "";
  // The title goes out once per change, not once per tick.
  if (text == w->title) return TRUE;
  w->title = text;
  pm::Count(pm::Counted::kTitleChange, hwnd);
  if (pm::DisplayDriver* d = pm::DriverOf(*w)) d->SetTitle(hwnd, pm::Utf8FromCp866(text));
  return TRUE;
}
