// Bitmaps of 24-bit pels: GpiCreateBitmap, GpiDeleteBitmap, GpiSetBitmap and
// GpiSetBitmapBits. Data rows run bottom-up, blue-green-red, each row
// padded to a multiple of 4 bytes.
#include <cstring>

#include "pm_core.h"

namespace {

constexpr ULONG kMaxExtent = 16384;
constexpr std::uint64_t kMaxBytes = 256ull << 20;

std::size_t Stride(std::uint64_t cx) {
  return static_cast<std::size_t>((cx * 24 + 31) / 32 * 4);
}

// The data format, when the program's header describes one we can read.
bool DataFormat(const BITMAPINFO2* info, ULONG& cx, ULONG& cy) {
  if (!info) return false;
  // The fields read here lie in the first 16 bytes of every header form.
  if (info->cbFix < 16 || info->cbFix > sizeof(BITMAPINFOHEADER2)) return false;
  if (info->cPlanes != 1 || info->cBitCount != 24) return false;
  if (info->cbFix >= 20 && info->ulCompression != BCA_UNCOMP) return false;
  if (info->cx == 0 || info->cy == 0 || info->cx > kMaxExtent || info->cy > kMaxExtent) return false;
  cx = info->cx;
  cy = info->cy;
  return true;
}

// Copies rows [start, start + count) of data laid out for a dataCx-wide
// image into the bitmap; returns the rows copied.
LONG LoadRows(kalorvik::pm::BitmapRec& bm, const BYTE* data, ULONG dataCx, LONG start, LONG count) {
  if (!data || start < 0 || count <= 0 || start >= bm.cy) return 0;
  if (count > bm.cy - start) count = bm.cy - start;
  const std::size_t dataStride = Stride(dataCx);
  const std::size_t rowBytes = std::min(dataStride, bm.stride);
  for (LONG r = 0; r < count; ++r)
    std::memcpy(&bm.bits[static_cast<std::size_t>(start + r) * bm.stride],
                data + static_cast<std::size_t>(r) * dataStride, rowBytes);
  return count;
}

kalorvik::pm::BitmapRec* LiveBitmap(HBITMAP hbm) {
  auto it = kalorvik::pm::Core().bitmaps.find(hbm);
  return it == kalorvik::pm::Core().bitmaps.end() ? nullptr : &it->second;
}

}  // namespace

HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData,
                        PBITMAPINFO2 pbmiInfoTable) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (!s.pss.count(hps) || !pbmpNew || kalorvik::pm::Refused(kalorvik::pm::Refusable::kCreateBitmap)) return NULLHANDLE;
  if (pbmpNew->cbFix < 16 || pbmpNew->cbFix > sizeof(BITMAPINFOHEADER2)) return NULLHANDLE;
  const ULONG cx = pbmpNew->cx, cy = pbmpNew->cy;
  if (cx == 0 || cy == 0 || cx > kMaxExtent || cy > kMaxExtent) return NULLHANDLE;
  if (pbmpNew->cPlanes != 1 || pbmpNew->cBitCount != 24) return NULLHANDLE;
  const std::size_t stride = Stride(cx);
  if (static_cast<std::uint64_t>(stride) * cy > kMaxBytes) return NULLHANDLE;

  ULONG dataCx = 0, dataCy = 0;
  const bool init = (flOptions & CBM_INIT) != 0;
  if (init && (!pbInitData || !DataFormat(pbmiInfoTable, dataCx, dataCy))) return NULLHANDLE;

  kalorvik::pm::BitmapRec bm;
  bm.cx = static_cast<LONG>(cx);
  bm.cy = static_cast<LONG>(cy);
  bm.stride = stride;
  bm.bits.assign(stride * cy, 0);
  if (init) LoadRows(bm, pbInitData, dataCx, 0, static_cast<LONG>(dataCy));
  const HBITMAP hbm = kalorvik::pm::NewHandle();
  s.bitmaps[hbm] = std::move(bm);
  if (kalorvik::pm::Observer* o = s.observer) o->BitmapCreated(hbm, static_cast<LONG>(cx), static_cast<LONG>(cy));
  return hbm;
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
  kalorvik::pm::BitmapRec* bm = LiveBitmap(hbm);
  // A bitmap in use by a presentation space stays.
  if (!bm || bm->selectedIn != NULLHANDLE) return FALSE;
  kalorvik::pm::Core().bitmaps.erase(hbm);
  if (kalorvik::pm::Observer* o = kalorvik::pm::Core().observer) o->BitmapDeleted(hbm);
  return TRUE;
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  auto ps = s.pss.find(hps);
  if (ps == s.pss.end() || !ps->second.memory) return HBM_ERROR;
  kalorvik::pm::BitmapRec* bm = nullptr;
  if (hbm != NULLHANDLE) {
    bm = LiveBitmap(hbm);
    if (!bm || (bm->selectedIn != NULLHANDLE && bm->selectedIn != hps)) return HBM_ERROR;
  }
  const HBITMAP old = ps->second.selected;
  if (kalorvik::pm::BitmapRec* prev = LiveBitmap(old)) prev->selectedIn = NULLHANDLE;
  ps->second.selected = hbm;
  if (bm) bm->selectedIn = hps;
  return old;
}

LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO2 pbmiInfoTable) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  auto ps = s.pss.find(hps);
  if (ps == s.pss.end()) return GPI_ALTERROR;
  kalorvik::pm::BitmapRec* bm = LiveBitmap(ps->second.selected);
  ULONG dataCx = 0, dataCy = 0;
  if (!bm || !pbBuffer || !DataFormat(pbmiInfoTable, dataCx, dataCy) || lScanStart < 0 || lScans < 0)
    return GPI_ALTERROR;
  // The data holds no more rows than its header says.
  if (static_cast<ULONG>(lScans) > dataCy) lScans = static_cast<LONG>(dataCy);
  kalorvik::pm::Count(kalorvik::pm::Counted::kSetBitmapBits, ps->second.selected);
  return LoadRows(*bm, pbBuffer, dataCx, lScanStart, lScans);
}
