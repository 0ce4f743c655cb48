// The off-screen picture: a 24-bit pixel buffer in the bitmap's own layout
// (blue, green, red; rows bottom-up; rows a multiple of 32 pixels long), and
// the memory device context, presentation space and bitmap that copy it into
// the window.
#pragma once

#include "graphics.h"

struct ImageBufferRecord {
  unsigned char* pixels = nullptr;
  LONG allocatedBytes = 0;
  LONG rowPixels = 0;
  LONG rows = 0;
};

struct OffscreenBitmapRecord {
  HDC hdcMemory = NULLHANDLE;
  HPS hpsMemory = NULLHANDLE;
  HBITMAP hbmImage = NULLHANDLE;
  BITMAPINFOHEADER2 infoHeader = {};
  BITMAPINFO2* bitmapInfo = nullptr;  // 84-byte heap block; only its header is used
};

extern ImageBufferRecord ImageBuffer;
extern OffscreenBitmapRecord OffscreenBitmap;

// The text of the out-of-memory box (code page 866).
extern const char kOutOfMemoryText[];

// Fits the buffer to a picture of (right - left) x (top - bottom) pixels,
// both at least 1. Running out of memory ends the process with status 1
// after the error box and a 4-second pause.
void SizeImageBuffer(LONG left, LONG bottom, LONG right, LONG top);

// Loads the buffer into the bitmap (made anew when sizeChanged is 1) and
// copies it unstretched into hps from the rectangle's lower-left corner.
// Returns the result of deselecting the bitmap again.
HBITMAP BlitImageBuffer(HWND hwnd, HPS hps, RECTL rect, int sizeChanged);
