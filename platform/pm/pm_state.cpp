// The process-wide records and their tear-down.
#include "crt_process.h"
#include "pm_core.h"

namespace kalorvik::pm {

CoreState& Core() {
  static CoreState state;
  return state;
}

LHANDLE NewHandle() {
  // Far from the special window handles; never reused, so a stale handle
  // is simply unknown.
  static LHANDLE next = 0x10000;
  return next++;
}

WindowRec* FindWindow(HWND hwnd) {
  auto it = Core().windows.find(hwnd);
  return it == Core().windows.end() ? nullptr : &it->second;
}

HWND FirstFrame() {
  for (HWND h : Core().windowOrder) {
    const WindowRec* w = FindWindow(h);
    if (w && w->isFrame) return h;
  }
  return NULLHANDLE;
}

DisplayDriver* DriverOf(const WindowRec& w) {
  return w.isFrame && w.inDriver ? Core().driver.get() : nullptr;
}

void TearDown() {
  CoreState& s = Core();
  for (HWND h : s.windowOrder) {
    const WindowRec* w = FindWindow(h);
    if (DisplayDriver* d = w ? DriverOf(*w) : nullptr) d->DestroyWindow(h);
  }
  {
    std::lock_guard lock(s.queueLock);
    s.windows.clear();
    s.queue.clear();
  }
  s.windowOrder.clear();
  s.beepPending = false;
  s.timers.clear();
  s.dcs.clear();
  s.pss.clear();
  if (Observer* o = s.observer)
    for (const auto& [hbm, bm] : s.bitmaps) o->BitmapDeleted(hbm);
  s.bitmaps.clear();
  s.driver.reset();
  s.displayLost = false;
  s.classes.clear();
  s.hab = NULLHANDLE;
  s.ownerThread = std::thread::id{};
  s.hmq = NULLHANDLE;
  // The session that a close signal ended is over.
  kalorvik::crt::EndClosing();
}

}  // namespace kalorvik::pm
