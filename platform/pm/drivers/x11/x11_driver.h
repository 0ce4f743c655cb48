// The x11 driver: each frame is one top-level X window whose inside is the
// client area; the window manager draws the title bar around it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <map>
#include <string>
#include <vector>

#include "../display_driver.h"

namespace pm::x11 {

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, motifHints, netWmWindowType,
      netWmWindowTypeNormal, netWmWindowTypeDialog, netWmState, netWmStateModal, netWmStateAbove,
      netActiveWindow, netWmPid;
};

struct XWindowRec {
  Window window = 0;
  int cx = 1, cy = 1;
  bool mapped = false;
  std::string title;
  XImage* shown = nullptr;  // the last presented pixels, repainted on Expose
};

class X11Driver final : public DisplayDriver {
 public:
  explicit X11Driver(Display* display);
  ~X11Driver() override;

  const char* Name() const override { return "x11"; }
  bool CreateWindow(HWND frame, int x, int y, int cx, int cy, const std::string& titleUtf8) override;
  void DestroyWindow(HWND frame) override;
  void SetTitle(HWND frame, const std::string& titleUtf8) override;
  void Place(HWND frame, int x, int y, int cx, int cy) override;
  void Show(HWND frame, bool visible) override;
  void Raise(HWND frame) override;
  void Activate(HWND frame) override;
  void Beep() override;
  void Present(HWND frame, const Surface& pels) override;
  ULONG MessageBox(const std::string& captionUtf8, const std::string& textUtf8, ULONG style,
                   int signalFd) override;
  int EventFd() const override;
  void PumpEvents(DriverSink& sink) override;

  // Used across the driver's files.
  bool Alive() const;
  void HandleEvent(const XEvent& ev);  // events of the frames
  void Repaint(XWindowRec& w, int x, int y, int width, int height);
  void WriteTitle(Window window, const std::string& titleUtf8);
  void SetFixedSize(Window window, int x, int yTop, int cx, int cy, bool position);
  int ScreenHeight() const;

  Display* dpy;
  int screen;
  Atoms atoms{};
  GC gc = nullptr;
  std::map<HWND, XWindowRec> windows;
  std::vector<HWND> pendingCloses;
};

// Set once Xlib has found the connection broken.
bool ConnectionLost(Display* dpy);

}  // namespace pm::x11
