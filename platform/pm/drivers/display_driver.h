// The seam between the window services and the screen: one small table of
// operations per display driver. Windows are named by their frame handle;
// positions are the platform's (lower-left origin of the screen).
#pragma once

#include <memory>
#include <string>

#include "base_types.h"
#include "surface.h"

namespace pm {

// What a driver reports back while it processes its events.
class DriverSink {
 public:
  virtual ~DriverSink() = default;
  virtual void CloseRequested(HWND frame) = 0;
  virtual void DisplayLost() = 0;
};

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  virtual const char* Name() const = 0;

  // Window: a top-level window whose inside is the client area, unmapped.
  virtual bool CreateWindow(HWND frame, int x, int y, int cx, int cy, const std::string& titleUtf8) = 0;
  virtual void DestroyWindow(HWND frame) = 0;
  virtual void SetTitle(HWND frame, const std::string& titleUtf8) = 0;
  virtual void Place(HWND frame, int x, int y, int cx, int cy) = 0;
  virtual void Show(HWND frame, bool visible) = 0;
  virtual void Raise(HWND frame) = 0;
  virtual void Activate(HWND frame) = 0;
  virtual void Beep() = 0;
  // Asks for the user's attention to the frame (on) or stops asking (off).
  // True when the screen shows it; headless there is nothing to show it on.
  virtual bool Flash(HWND frame, bool on) = 0;

  // Present: the client area's pixels as they are to be seen from now on.
  virtual void Present(HWND frame, const Surface& pels) = 0;

  // Message box: modal; returns when dismissed (or when a signal arrives on
  // signalFd, which it leaves unread). The result is an MBID_ value.
  virtual ULONG MessageBox(const std::string& captionUtf8, const std::string& textUtf8, ULONG style,
                           int signalFd) = 0;

  // Events: a descriptor to poll (-1 for none) and a non-blocking pump.
  virtual int EventFd() const = 0;
  virtual void PumpEvents(DriverSink& sink) = 0;
};

// Nothing when the display cannot be opened.
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName);
std::unique_ptr<DisplayDriver> CreateHeadlessDriver();

}  // namespace pm
