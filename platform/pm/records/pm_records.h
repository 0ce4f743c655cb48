// The window services' records of windows, timers, device contexts,
// presentation spaces, bitmaps and classes. The core owns them; the test
// controls read them as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics.h"
#include "surface.h"
#include "window_services.h"

namespace kalorvik::pm {

struct WindowRec {
  HWND hwnd = NULLHANDLE;
  bool isFrame = false;
  HWND frame = NULLHANDLE;
  HWND client = NULLHANDLE;
  std::string className;
  PFNWP proc = nullptr;
  std::string title;
  ULONG style = 0;
  ULONG createFlags = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  bool visible = false;
  bool active = false;
  bool inDriver = false;  // the driver has a window for this frame
  HDC hdc = NULLHANDLE;
  Surface surface;        // client: its pixels as shown
  bool flashing = false;  // frame: asks for attention
};

struct TimerRec {
  HWND hwnd = NULLHANDLE;
  ULONG id = 0;
  ULONG interval = 0;
  std::uint64_t deadline = 0;
  bool pending = false;
  std::uint64_t pendingSince = 0;
};

struct DcRec {
  bool memory = false;
  HWND hwnd = NULLHANDLE;
};

struct PsRec {
  HDC hdc = NULLHANDLE;
  bool memory = false;
  ULONG options = 0;
  bool rgb = false;
  HBITMAP selected = NULLHANDLE;
};

struct BitmapRec {
  LONG cx = 0, cy = 0;
  std::size_t stride = 0;          // bytes per row, a multiple of 4
  std::vector<std::uint8_t> bits;  // 24-bit blue, green, red; rows bottom-up
  HPS selectedIn = NULLHANDLE;
};

struct ClassRec {
  PFNWP proc = nullptr;
  ULONG style = 0;
};

}  // namespace kalorvik::pm
