// WinInitialize and WinTerminate (with the choice of display driver), and
// the message queue's creation and destruction.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "crt_process.h"
#include "pm_core.h"

namespace {

const char* ProgramName() { return program_invocation_short_name; }

std::unique_ptr<pm::DisplayDriver> ChooseDriver() {
  pm::Observer* o = pm::Core().observer;
  const char* display = std::getenv("DISPLAY");
  if ((!o || o->DisplayAllowed()) && display && *display) {
    if (auto x11 = pm::CreateX11Driver(display)) {
      if (o) o->DriverChosen("x11");
      return x11;
    }
    std::fprintf(stderr, "%s: cannot open display \"%s\"\n", ProgramName(), display);
  }
  std::fprintf(stderr, "%s: no display; running without a window\n", ProgramName());
  if (o) o->DriverChosen("headless");
  return pm::CreateHeadlessDriver();
}

}  // namespace

HAB WinInitialize(ULONG /*flOptions*/) {
  pm::CoreState& s = pm::Core();
  if (s.hab != NULLHANDLE) return s.hab;
  // Caught already when the C runtime's start-up ran; a host without it
  // (the tests) has them caught from here on.
  crt::CatchCloseSignals(ProgramName());
  s.driver = ChooseDriver();
  s.displayLost = false;
  s.ownerThread = std::this_thread::get_id();
  s.hab = pm::NewHandle();
  return s.hab;
}

BOOL WinTerminate(HAB hab) {
  pm::CoreState& s = pm::Core();
  if (hab == NULLHANDLE || hab != s.hab) return FALSE;
  // After a close signal, a stream nobody takes from any more is let go
  // before the last flush, which then cannot block on it.
  if (crt::Closing()) crt::ReleaseStalledStreams();
  std::fflush(stdout);
  pm::TearDown();
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG /*cmsg*/) {
  pm::CoreState& s = pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || s.hmq != NULLHANDLE) return NULLHANDLE;
  std::lock_guard lock(s.queueLock);
  s.hmq = pm::NewHandle();
  s.queue.clear();
  return s.hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  pm::CoreState& s = pm::Core();
  if (hmq == NULLHANDLE || hmq != s.hmq) return FALSE;
  // The queue's windows go with it.
  for (HWND h : std::vector<HWND>(s.windowOrder)) {
    const pm::WindowRec* w = pm::FindWindow(h);
    if (w && w->isFrame) WinDestroyWindow(h);
  }
  std::lock_guard lock(s.queueLock);
  s.queue.clear();
  s.timers.clear();
  s.hmq = NULLHANDLE;
  return TRUE;
}
