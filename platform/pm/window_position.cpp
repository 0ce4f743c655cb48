// Window geometry: WinQueryWindowRect, WinCalcFrameRect and WinSetWindowPos
// with its WM_ADJUSTWINDOWPOS. Positions are the platform's: origin at the
// lower left of the screen, a frame placed by its lower-left corner.
#include <algorithm>

#include "pm_core.h"

namespace {

// Larger than any screen; X cannot go beyond 16 bits either.
constexpr LONG kMaxExtent = 32767;

// The frame has no border or title bar of its own (the window manager draws
// them around it), so the frame rectangle is the client rectangle.
constexpr LONG kFrameInset = 0;

ULONG AskAdjust(HWND hwnd, SWP& swp) {
  const ULONG result = LONGFROMMR(kalorvik::pm::SendMsg(hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&swp), nullptr));
  if (kalorvik::pm::Observer* o = kalorvik::pm::Core().observer) o->AdjustAsked(hwnd, swp, result);
  return result;
}

void Activate(HWND frame) {
  for (auto& [h, w] : kalorvik::pm::Core().windows) w.active = false;
  if (kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(frame)) w->active = true;
}

}  // namespace

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
  const kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwnd);
  if (!w || !prcl) return FALSE;
  *prcl = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient) {
  const kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwndFrame);
  if (!w || !w->isFrame || !prcl) return FALSE;
  // fClient FALSE: prcl holds a client rectangle and becomes the frame's.
  const LONG d = fClient ? -kFrameInset : kFrameInset;
  prcl->xLeft -= d;
  prcl->yBottom -= d;
  prcl->xRight += d;
  prcl->yTop += d;
  return TRUE;
}

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwnd);
  if (!w) return FALSE;
  kalorvik::pm::Count(kalorvik::pm::Counted::kSetWindowPos, hwnd);

  if (fl & (SWP_MOVE | SWP_SIZE)) {
    SWP swp{fl, cy, cx, y, x, hwndInsertBehind, hwnd, 0, 0};
    AskAdjust(hwnd, swp);
    w = kalorvik::pm::FindWindow(hwnd);
    if (!w) return FALSE;
    // The procedure may have changed the proposal.
    fl = (fl & ~(SWP_MOVE | SWP_SIZE)) | (swp.fl & (SWP_MOVE | SWP_SIZE));
    x = swp.x;
    y = swp.y;
    cx = swp.cx;
    cy = swp.cy;
    if ((fl & SWP_SIZE) && (cx < 0 || cy < 0 || cx > kMaxExtent || cy > kMaxExtent)) return FALSE;
    if ((fl & SWP_MOVE) && (x < -kMaxExtent || x > kMaxExtent || y < -kMaxExtent || y > kMaxExtent)) return FALSE;

    const bool resized = (fl & SWP_SIZE) && (cx != w->cx || cy != w->cy);
    if (fl & SWP_MOVE) {
      w->x = x;
      w->y = y;
    }
    if (fl & SWP_SIZE) {
      w->cx = cx;
      w->cy = cy;
    }
    if (w->isFrame) {
      // The client fills the frame; it hears of its new size as well.
      if (kalorvik::pm::WindowRec* c = kalorvik::pm::FindWindow(w->client); c && resized) {
        const LONG ccx = cx - 2 * kFrameInset, ccy = cy - 2 * kFrameInset;
        SWP cswp{SWP_SIZE | SWP_MOVE, ccy, ccx, kFrameInset, kFrameInset, NULLHANDLE, c->hwnd, 0, 0};
        AskAdjust(c->hwnd, cswp);
        if ((c = kalorvik::pm::FindWindow(w->client))) {
          c->x = cswp.x;
          c->y = cswp.y;
          c->cx = std::clamp<LONG>(cswp.cx, 0, kMaxExtent);
          c->cy = std::clamp<LONG>(cswp.cy, 0, kMaxExtent);
          c->surface.Resize(c->cx, c->cy);
        }
        w = kalorvik::pm::FindWindow(hwnd);
        if (!w) return FALSE;
      }
      if (kalorvik::pm::DisplayDriver* d = kalorvik::pm::DriverOf(*w)) d->Place(hwnd, w->x, w->y, w->cx, w->cy);
    } else if (resized) {
      w->surface.Resize(w->cx, w->cy);
    }
  }

  kalorvik::pm::DisplayDriver* d = kalorvik::pm::DriverOf(*w);
  if ((fl & SWP_ZORDER) && hwndInsertBehind == HWND_TOP) {
    kalorvik::pm::Count(kalorvik::pm::Counted::kRaise, hwnd);
    if (d) d->Raise(hwnd);
  }
  if (fl & SWP_SHOW) {
    w->visible = true;
    if (d) d->Show(hwnd, true);
  } else if (fl & SWP_HIDE) {
    w->visible = false;
    if (d) d->Show(hwnd, false);
  }
  if ((fl & SWP_ACTIVATE) && w->isFrame) {
    Activate(hwnd);
    if (d) d->Activate(hwnd);
  }
  return TRUE;
}
