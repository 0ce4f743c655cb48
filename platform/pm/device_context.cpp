// Device contexts and presentation spaces: WinOpenWindowDC, DevOpenDC,
// GpiCreatePS and GpiCreateLogColorTable.
#include "pm_core.h"

// Hands out handles for device contexts and presentation spaces and keeps their records in the
// core's maps. A context belongs to a window or to memory, and a space is made on an existing
// context, so the context comes first, then the space, then its color format. Failures return a
// null handle or FALSE and store nothing.
HDC WinOpenWindowDC(HWND hwnd) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwnd);
  if (!w) return NULLHANDLE;
  if (w->hdc != NULLHANDLE) return w->hdc;  // one device context per window
  w->hdc = kalorvik::pm::NewHandle();
  s.dcs[w->hdc] = kalorvik::pm::DcRec{false, hwnd};
  return w->hdc;
}

HDC DevOpenDC(HAB hab, LONG lType, PCSZ /*pszToken*/, LONG /*lCount*/, PDEVOPENDATA /*pdopData*/, HDC /*hdcComp*/) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  // Refused is asked last, so a call with bad arguments never reaches it.
  if (hab == NULLHANDLE || hab != s.hab || lType != OD_MEMORY ||
      kalorvik::pm::Refused(kalorvik::pm::Refusable::kDevOpenDC))
    return NULLHANDLE;
  const HDC hdc = kalorvik::pm::NewHandle();
  s.dcs[hdc] = kalorvik::pm::DcRec{true, NULLHANDLE};
  return hdc;
}

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL /*psizlSize*/, ULONG flOptions) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || kalorvik::pm::Refused(kalorvik::pm::Refusable::kCreatePS)) return NULLHANDLE;
  auto dc = s.dcs.find(hdc);
  if (dc == s.dcs.end()) return NULLHANDLE;
  const HPS hps = kalorvik::pm::NewHandle();
  // The context's memory flag is copied into the space: GpiSetBitmap takes only memory spaces, and
  // GpiBitBlt refuses them as targets.
  s.pss[hps] = kalorvik::pm::PsRec{hdc, dc->second.memory, flOptions, false, NULLHANDLE};
  return hps;
}

BOOL GpiCreateLogColorTable(HPS hps, ULONG /*flOptions*/, LONG lFormat, LONG /*lStart*/, LONG /*lCount*/,
                            PLONG /*alTable*/) {
  auto ps = kalorvik::pm::Core().pss.find(hps);
  if (ps == kalorvik::pm::Core().pss.end()) return FALSE;
  if (lFormat != LCOLF_RGB && lFormat != LCOLF_DEFAULT) return FALSE;
  ps->second.rgb = lFormat == LCOLF_RGB;
  return TRUE;
}
