// Device contexts and presentation spaces: WinOpenWindowDC, DevOpenDC,
// GpiCreatePS and GpiCreateLogColorTable.
#include "pm_core.h"

HDC WinOpenWindowDC(HWND hwnd) {
  pm::CoreState& s = pm::Core();
  pm::WindowRec* w = pm::FindWindow(hwnd);
  if (!w) return NULLHANDLE;
  if (w->hdc != NULLHANDLE) return w->hdc;  // one device context per window
  w->hdc = pm::NewHandle();
  s.dcs[w->hdc] = pm::DcRec{false, hwnd};
  return w->hdc;
}

HDC DevOpenDC(HAB hab, LONG lType, PCSZ /*pszToken*/, LONG /*lCount*/, PDEVOPENDATA /*pdopData*/,
              HDC /*hdcComp*/) {
  pm::CoreState& s = pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || lType != OD_MEMORY || pm::Refused(pm::Refusable::kDevOpenDC)) return NULLHANDLE;
  const HDC hdc = pm::NewHandle();
  s.dcs[hdc] = pm::DcRec{true, NULLHANDLE};
  return hdc;
}

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL /*psizlSize*/, ULONG flOptions) {
  pm::CoreState& s = pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || pm::Refused(pm::Refusable::kCreatePS)) return NULLHANDLE;
  auto dc = s.dcs.find(hdc);
  if (dc == s.dcs.end()) return NULLHANDLE;
  const HPS hps = pm::NewHandle();
  s.pss[hps] = pm::PsRec{hdc, dc->second.memory, flOptions, false, NULLHANDLE};
  return hps;
}

BOOL GpiCreateLogColorTable(HPS hps, ULONG /*flOptions*/, LONG lFormat, LONG /*lStart*/, LONG /*lCount*/,
                            PLONG /*alTable*/) {
  auto ps = pm::Core().pss.find(hps);
  if (ps == pm::Core().pss.end()) return FALSE;
  if (lFormat != LCOLF_RGB && lFormat != LCOLF_DEFAULT) return FALSE;
  ps->second.rgb = lFormat == LCOLF_RGB;
  return TRUE;
}
