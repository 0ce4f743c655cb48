// Device contexts and presentation spaces: WinOpenWindowDC, DevOpenDC,
// GpiCreatePS and GpiCreateLogColorTable.
#include "pm_core.h"

HDC WinOpenWindowDC(HWND hwnd) {
  pm::State& s = pm::S();
  pm::WindowRec* w = pm::LiveWindow(hwnd);
  if (!w) return NULLHANDLE;
  if (w->hdc != NULLHANDLE) return w->hdc;  // one device context per window
  w->hdc = pm::NewHandle();
  s.dcs[w->hdc] = pm::DcRec{false, hwnd};
  return w->hdc;
}

HDC DevOpenDC(HAB hab, LONG lType, PCSZ /*pszToken*/, LONG /*lCount*/, PDEVOPENDATA /*pdopData*/,
              HDC /*hdcComp*/) {
  pm::State& s = pm::S();
  if (hab == NULLHANDLE || hab != s.hab || lType != OD_MEMORY || s.test.failDevOpenDC) return NULLHANDLE;
  const HDC hdc = pm::NewHandle();
  s.dcs[hdc] = pm::DcRec{true, NULLHANDLE};
  return hdc;
}

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL /*psizlSize*/, ULONG flOptions) {
  pm::State& s = pm::S();
  if (hab == NULLHANDLE || hab != s.hab || s.test.failCreatePS) return NULLHANDLE;
  auto dc = s.dcs.find(hdc);
  if (dc == s.dcs.end()) return NULLHANDLE;
  const HPS hps = pm::NewHandle();
  s.pss[hps] = pm::PsRec{hdc, dc->second.memory, flOptions, false, NULLHANDLE};
  return hps;
}

BOOL GpiCreateLogColorTable(HPS hps, ULONG /*flOptions*/, LONG lFormat, LONG /*lStart*/, LONG /*lCount*/,
                            PLONG /*alTable*/) {
  auto ps = pm::S().pss.find(hps);
  if (ps == pm::S().pss.end()) return FALSE;
  if (lFormat != LCOLF_RGB && lFormat != LCOLF_DEFAULT) return FALSE;
  ps->second.rgb = lFormat == LCOLF_RGB;
  return TRUE;
}
