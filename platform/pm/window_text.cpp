// WinSetWindowText: a frame's text is its title on the screen.
#include "pm_core.h"

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwnd);
  if (!w) return FALSE;
  const std::string text = pszText ? pszText : "";
  // The title goes out once per change, not once per tick.
  if (text == w->title) return TRUE;
  w->title = text;
  kalorvik::pm::Count(kalorvik::pm::Counted::kTitleChange, hwnd);
  if (kalorvik::pm::DisplayDriver* d = kalorvik::pm::DriverOf(*w)) d->SetTitle(hwnd, kalorvik::pm::Utf8FromCp866(text));
  return TRUE;
}
