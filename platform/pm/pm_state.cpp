// The process-wide records and their tear-down.
#include "crt_process.h"
#include "pm_core.h"

namespace pm {

State& S() {
  static State state;
  return state;
}

LHANDLE NewHandle() {
  // Far from the special window handles; never reused, so a stale handle
  // is simply unknown.
  static LHANDLE next = 0x10000;
  return next++;
}

WindowRec* LiveWindow(HWND hwnd) {
  auto it = S().windows.find(hwnd);
  if (it == S().windows.end() || it->second.destroyed) return nullptr;
  return &it->second;
}

HWND FirstLiveFrame() {
  for (HWND h : S().windowOrder) {
    const WindowRec* w = LiveWindow(h);
    if (w && w->isFrame) return h;
  }
  return NULLHANDLE;
}

void TearDown() {
  State& s = S();
  for (HWND h : s.windowOrder) {
    auto it = s.windows.find(h);
    if (it == s.windows.end()) continue;
    WindowRec& w = it->second;
    if (w.inDriver && s.driver) s.driver->DestroyWindow(h);
    w.inDriver = false;
    w.destroyed = true;
    w.surface = Surface{};
  }
  s.timers.clear();
  s.queue.clear();
  s.dcs.clear();
  s.pss.clear();
  for (auto& [h, bm] : s.bitmaps) {
    bm.deleted = true;
    bm.bits.clear();
    bm.bits.shrink_to_fit();
  }
  s.driver.reset();
  s.driverName.clear();
  s.displayLost = false;
  s.classes.clear();
  s.hab = NULLHANDLE;
  s.hmq = NULLHANDLE;
  // The session that a close signal ended is over.
  crt::EndClosing();
}

}  // namespace pm
