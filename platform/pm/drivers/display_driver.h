// The seam between the window services and the screen: one small table of
// operations per display driver. Windows are named by their frame handle;
// positions are the platform's (lower-left origin of the screen). Every
// operation does nothing by default, as a driver without a screen would:
// a driver overrides only what it shows.
#pragma once

#include <memory>
#include <string>

#include "base_types.h"
#include "surface.h"
#include "tray_picture.h"

namespace kalorvik::pm {

// What a driver reports back while it processes its events.
class DriverSink {
 public:
  virtual ~DriverSink() = default;
  virtual void CloseRequested(HWND frame) = 0;
  virtual void DisplayLost() = 0;
  // The user asked for the program's window (a click on the driver's tray
  // icon) at the server's time `userTime`.
  virtual void ForwardAsked(unsigned long /*userTime*/) {}
};

// What a driver's modal loop asks the core.
class ModalWait {
 public:
  virtual ~ModalWait() = default;
  // Blocks until `fd` has input (true) or the program is asked to stop
  // (false; the request stays for the message loop).
  virtual bool WaitUnlessStopped(int fd) = 0;
};

// Without a screen nobody can press OK: the caption and text go to standard
// error and the box counts as answered. MBID_OK.
ULONG MessageBoxOnStderr(const std::string& captionUtf8, const std::string& textUtf8);

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;

  // As KALORVIK_DRIVER names it: "wayland", "x11", "headless".
  virtual const char* Name() const = 0;

  // Window: a top-level window whose inside is the client area, unmapped.
  virtual bool CreateWindow(HWND /*frame*/, int /*x*/, int /*y*/, int /*cx*/, int /*cy*/,
                            const std::string& /*titleUtf8*/) {
    return true;
  }
  virtual void DestroyWindow(HWND /*frame*/) {}
  virtual void SetTitle(HWND /*frame*/, const std::string& /*titleUtf8*/) {}
  virtual void Place(HWND /*frame*/, int /*x*/, int /*y*/, int /*cx*/, int /*cy*/) {}
  virtual void Show(HWND /*frame*/, bool /*visible*/) {}
  virtual void Raise(HWND /*frame*/) {}
  virtual void Activate(HWND /*frame*/) {}
  // The user asked for the frame (a click in the panel's tray), after the
  // core's show, raise and activate: what the driver must add so that it
  // comes forward even where a window manager decides the program's own
  // requests. `userTime` is the server's time of the user's action, 0 when
  // none is known.
  virtual void BringForward(HWND /*frame*/, unsigned long /*userTime*/) {}
  virtual void Beep() {}
  // Asks for the user's attention to the frame (on) or stops asking (off).
  // True when the screen shows it.
  virtual bool Flash(HWND /*frame*/, bool /*on*/) { return false; }

  // Present: the client area's pixels as they are to be seen from now on.
  virtual void Present(HWND /*frame*/, const Surface& /*pels*/) {}

  // Message box: modal; returns when dismissed or when `wait` says stop.
  // The result is an MBID_ value.
  virtual ULONG MessageBox(const std::string& captionUtf8, const std::string& textUtf8, ULONG /*style*/,
                           ModalWait& /*wait*/) {
    return MessageBoxOnStderr(captionUtf8, textUtf8);
  }

  // The tray icon on the display's own tray (X11: an XEmbed icon in the
  // system tray): shown with `content` whenever a tray is there, now or
  // later, until withdrawn; a click on it is the sink's ForwardAsked. False
  // when the driver has no such tray.
  virtual bool ShowTrayIcon(const tray::TrayContent& /*content*/) { return false; }
  virtual void WithdrawTrayIcon() {}

  // Events: a descriptor to poll (-1 for none) and a non-blocking pump.
  virtual int EventFd() const { return -1; }
  virtual void PumpEvents(DriverSink& /*sink*/) {}
};

// Nothing when the display cannot be opened, or when the client library
// cannot be loaded; `why` then says what is known of the cause (e.g. "no
// answer"; empty when the server just could not be reached).
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName, std::string& why);
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName);
std::unique_ptr<DisplayDriver> CreateHeadlessDriver();
// Nothing, with the reason, when no compositor answers or the x11 driver
// serves this one better.
std::unique_ptr<DisplayDriver> CreateWaylandDriver(std::string& why);

}  // namespace kalorvik::pm
