// WinRegisterClass.
#include <cstring>

#include "pm_core.h"

// Binds a class name to its window procedure and style for the core's current anchor block;
// registering a name again replaces both.
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG /*cbWindowData*/) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || !pszClassName || !*pszClassName || !pfnWndProc) return FALSE;
  s.classes[pszClassName] = kalorvik::pm::ClassRec{pfnWndProc, flStyle};
  return TRUE;
}
