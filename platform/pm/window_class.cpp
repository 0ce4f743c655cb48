// WinRegisterClass.
#include <cstring>

#include "pm_core.h"

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG /*cbWindowData*/) {
  pm::CoreState& s = pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || !pszClassName || !*pszClassName || !pfnWndProc) return FALSE;
  s.classes[pszClassName] = pm::ClassRec{pfnWndProc, flStyle};
  return TRUE;
}
