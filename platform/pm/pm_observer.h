// Points where the core tells an observer what happened, and asks it
// whether to refuse a call. None is installed in the program; the test
// controls install one to record, to inject failures and to stop loops.
#pragma once

#include <cstdint>
#include <string>

#include "window_services.h"

namespace kalorvik::pm {

// Calls that an observer may make fail.
enum class Refusable { kWindowCreation, kDevOpenDC, kCreatePS, kCreateBitmap };

// Calls that an observer may count, with the handle they acted on.
enum class Counted { kTitleChange, kSetWindowPos, kRaise, kPresent, kFlash, kSetBitmapBits };

class Observer {
 public:
  virtual ~Observer() = default;

  virtual bool Refuses(Refusable /*call*/) { return false; }
  // True makes the client library fail to load, as on a machine without it.
  virtual bool RefusesLibrary(const char* /*soname*/) { return false; }
  virtual void Called(Counted /*call*/, LHANDLE /*handle*/) {}

  virtual void MessageSent(HWND /*hwnd*/, ULONG /*msg*/) {}
  virtual void AdjustAsked(HWND /*hwnd*/, const SWP& /*swp*/, ULONG /*result*/) {}
  virtual void BitmapCreated(HBITMAP /*hbm*/, LONG /*cx*/, LONG /*cy*/) {}
  virtual void BitmapDeleted(HBITMAP /*hbm*/) {}
  virtual void TimerCall(bool /*start*/, HWND /*hwnd*/, ULONG /*idRequested*/, ULONG /*id*/, ULONG /*interval*/,
                         bool /*ok*/) {}

  // The message loop: a WM_TIMER taken; a deadline of the observer's own
  // (true with `at` set) and the clock having moved; a wake-up; starvation.
  virtual void TimerTaken() {}
  virtual bool Deadline(std::uint64_t& /*at*/) { return false; }
  virtual void ClockMoved(std::uint64_t /*now*/) {}
  virtual void LoopWoke() {}
  virtual void LoopStarved() {}

  // May come from any thread.
  virtual void Alarm(HWND /*hwnd*/, ULONG /*type*/) {}
  virtual void MessageBox(HWND /*parent*/, HWND /*owner*/, const std::string& /*text*/, const std::string& /*caption*/,
                          ULONG /*id*/, ULONG /*style*/) {}
};

}  // namespace kalorvik::pm
