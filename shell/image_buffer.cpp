// The off-screen picture: a 24-bit bottom-up pixel buffer in the bitmap's
// own layout, and the memory bitmap that copies it into the window.
#include "image_buffer.h"

#include <cstdint>
#include <cstdlib>

#include "error_report.h"
#include "image_layout.h"
#include "kernel.h"
#include "shell_state.h"

ImageBufferRecord ImageBuffer;
OffscreenBitmapRecord OffscreenBitmap;

// "Критическая ошибка: нет памяти" in code page 866.
const char kOutOfMemoryText[] =
    "\x8a\xe0\xa8\xe2\xa8\xe7\xa5\xe1\xaa\xa0\xef \xae\xe8\xa8\xa1\xaa\xa0: "
    "\xad\xa5\xe2 \xaf\xa0\xac\xef\xe2\xa8";

namespace {

constexpr std::size_t kBitmapInfoBytes = 84;
constexpr ULONG kOutOfMemoryPauseMs = 4000;

[[noreturn]] void EndOutOfMemory() {
  ReportError(kOutOfMemoryText);
  DosSleep(kOutOfMemoryPauseMs);
  std::exit(1);
}

void FillHeader(BITMAPINFOHEADER2* header) {
  *header = {};
  header->cbFix = sizeof(BITMAPINFOHEADER2);
  header->cPlanes = 1;
  header->cBitCount = 24;
  header->ulCompression = BCA_UNCOMP;
  header->cxResolution = 70;
  header->cyResolution = 70;
  header->usUnits = BRU_METRIC;
  header->usRecording = BRA_BOTTOMUP;
  header->usRendering = BRH_NOTHALFTONED;
  header->ulColorEncoding = BCE_RGB;
  header->ulIdentifier = 1;
}

// The memory device context, its presentation space and the format block
// are made once; one the platform refused is asked for again at the next
// call, and nothing already made is made a second time.
void SetUpOffscreenObjects() {
  if (OffscreenBitmap.hdcMemory == NULLHANDLE) {
    char logAddress[] = "Display";
    DEVOPENSTRUC dop = {};
    dop.pszLogAddress = logAddress;
    OffscreenBitmap.hdcMemory = DevOpenDC(ShellState.hab, OD_MEMORY, "*", 4, &dop, NULLHANDLE);
  }
  if (OffscreenBitmap.hpsMemory == NULLHANDLE && OffscreenBitmap.hdcMemory != NULLHANDLE) {
    SIZEL size = {0, 0};
    OffscreenBitmap.hpsMemory =
        GpiCreatePS(ShellState.hab, OffscreenBitmap.hdcMemory, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  }
  if (OffscreenBitmap.bitmapInfo == nullptr) {
    FillHeader(&OffscreenBitmap.infoHeader);
    void* block = std::malloc(kBitmapInfoBytes);
    if (block == nullptr) EndOutOfMemory();
    OffscreenBitmap.bitmapInfo = static_cast<BITMAPINFO2*>(block);
    FillHeader(OffscreenBitmap.bitmapInfo);
  }
}

void SetHeaderSize(BITMAPINFOHEADER2* header) {
  header->cx = static_cast<ULONG>(ImageBuffer.rowPixels);
  header->cy = static_cast<ULONG>(ImageBuffer.rows);
  header->cbImage = 0;
}

}  // namespace

void SizeImageBuffer(LONG left, LONG bottom, LONG right, LONG top) {
  // In 64 bits: a large client area overflows 32-bit arithmetic long before
  // the allocation itself becomes impossible.
  const std::int64_t width = static_cast<std::int64_t>(right) - left;
  const std::int64_t height = static_cast<std::int64_t>(top) - bottom;
  const std::int64_t rowPixels = ImageRowPixels(width);
  const std::int64_t rows = height + 1;
  const std::int64_t bytes = (rows + 2) * rowPixels * kImagePixelBytes + 4;
  if (width < 1 || height < 1) return;
  // allocatedBytes, rowPixels and rows are signed 32-bit: a size they cannot
  // hold cannot be had, just as one that malloc refuses.
  if (bytes > INT32_MAX) EndOutOfMemory();
  ImageBuffer.rowPixels = static_cast<LONG>(rowPixels);
  ImageBuffer.rows = static_cast<LONG>(rows);

  if (ImageBuffer.pixels == nullptr) {
    ImageBuffer.pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (ImageBuffer.pixels == nullptr) EndOutOfMemory();
  } else if (bytes != ImageBuffer.allocatedBytes) {
    // The old block stays in the record when the resize fails.
    void* resized = std::realloc(ImageBuffer.pixels, static_cast<std::size_t>(bytes));
    if (resized == nullptr) EndOutOfMemory();
    ImageBuffer.pixels = static_cast<unsigned char*>(resized);
  }
  ImageBuffer.allocatedBytes = static_cast<LONG>(bytes);

  SetUpOffscreenObjects();
  SetHeaderSize(&OffscreenBitmap.infoHeader);
  SetHeaderSize(OffscreenBitmap.bitmapInfo);
}

HBITMAP BlitImageBuffer(HWND /*hwnd*/, HPS hps, RECTL rect, int sizeChanged) {
  // A bitmap the platform refused is asked for again at the next tick rather
  // than only at the next size change.
  if (sizeChanged == 1 || OffscreenBitmap.hbmImage == NULLHANDLE) {
    if (OffscreenBitmap.hbmImage != NULLHANDLE) GpiDeleteBitmap(OffscreenBitmap.hbmImage);
    OffscreenBitmap.hbmImage = GpiCreateBitmap(OffscreenBitmap.hpsMemory, &OffscreenBitmap.infoHeader, CBM_INIT,
                                               ImageBuffer.pixels, OffscreenBitmap.bitmapInfo);
  }
  GpiSetBitmap(OffscreenBitmap.hpsMemory, OffscreenBitmap.hbmImage);
  GpiSetBitmapBits(OffscreenBitmap.hpsMemory, 0, ImageBuffer.rows, ImageBuffer.pixels, OffscreenBitmap.bitmapInfo);
  POINTL points[3] = {{rect.xLeft, rect.yBottom}, {rect.xRight, rect.yTop}, {0, 0}};
  GpiBitBlt(hps, OffscreenBitmap.hpsMemory, 3, points, ROP_SRCCOPY, BBO_IGNORE);
  return GpiSetBitmap(OffscreenBitmap.hpsMemory, NULLHANDLE);
}
