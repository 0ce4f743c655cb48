// GpiBitBlt from a memory presentation space's bitmap into a window: with
// three points, target lower-left and upper-right (exclusive) and the
// source's lower-left, unstretched.
#include "pm_core.h"

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG /*flOptions*/) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (lCount != 3 || !aptlPoints || lRop != ROP_SRCCOPY) return GPI_ERROR;
  auto target = s.pss.find(hpsTarget);
  auto source = s.pss.find(hpsSource);
  if (target == s.pss.end() || source == s.pss.end() || target->second.memory) return GPI_ERROR;
  auto bmIt = s.bitmaps.find(source->second.selected);
  if (bmIt == s.bitmaps.end()) return GPI_ERROR;
  const kalorvik::pm::BitmapRec& bm = bmIt->second;
  auto dc = s.dcs.find(target->second.hdc);
  if (dc == s.dcs.end()) return GPI_ERROR;
  kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(dc->second.hwnd);
  if (!w) return GPI_ERROR;

  const POINTL lo = aptlPoints[0], hi = aptlPoints[1], src = aptlPoints[2];
  // Work in 64 bits: the points come from the caller and may be anything.
  const std::int64_t x0 = std::max<std::int64_t>(lo.x, 0), y0 = std::max<std::int64_t>(lo.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(hi.x, w->surface.cx), y1 = std::min<std::int64_t>(hi.y, w->surface.cy);
  // Columns that lie inside both the window and the bitmap, the same on every row.
  const std::int64_t shift = std::int64_t{src.x} - lo.x;
  const std::int64_t cx0 = std::max(x0, -shift), cx1 = std::min<std::int64_t>(x1, std::int64_t{bm.cx} - shift);
  for (std::int64_t ty = y0; ty < y1 && cx0 < cx1; ++ty) {
    const std::int64_t sy = std::int64_t{src.y} + (ty - lo.y);
    if (sy < 0 || sy >= bm.cy) continue;
    const BYTE* p = &bm.bits[static_cast<std::size_t>(sy) * bm.stride + static_cast<std::size_t>(cx0 + shift) * 3];
    std::uint32_t* out = &w->surface.At(static_cast<int>(cx0), static_cast<int>(ty));
    for (std::int64_t n = cx1 - cx0; n > 0; --n, p += 3)
      *out++ = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  }
  kalorvik::pm::Count(kalorvik::pm::Counted::kPresent, w->hwnd);
  // The client fills its frame, so its pixels are the frame's inside.
  if (kalorvik::pm::WindowRec* f = kalorvik::pm::FindWindow(w->frame))
    if (kalorvik::pm::DisplayDriver* d = kalorvik::pm::DriverOf(*f)) d->Present(f->hwnd, w->surface);
  return GPI_OK;
}
