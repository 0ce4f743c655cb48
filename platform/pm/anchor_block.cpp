// WinInitialize and WinTerminate (the display driver is chosen from the list
// in drivers/driver_list.cpp), and the message queue's creation and
// destruction.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "crt_process.h"
#include "drivers/driver_list.h"
#include "loop_service.h"
#include "pm_core.h"

namespace {

const char* ProgramName() {
  return kalorvik::crt::ShownProgramName();
}

}  // namespace

HAB WinInitialize(ULONG /*flOptions*/) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (s.hab != NULLHANDLE) return s.hab;
  // Caught already when the C runtime's start-up ran; a host without it
  // (the tests) has them caught from here on.
  kalorvik::crt::CatchCloseSignals(ProgramName());
  s.driver = kalorvik::pm::ChooseDriver();
  s.displayLost = false;
  s.ownerThread = std::this_thread::get_id();
  s.hab = kalorvik::pm::NewHandle();
  return s.hab;
}

BOOL WinTerminate(HAB hab) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (hab == NULLHANDLE || hab != s.hab) return FALSE;
  // After a close signal, a stream nobody takes from any more is let go
  // before the last flush, which then cannot block on it.
  if (kalorvik::crt::Closing()) kalorvik::crt::ReleaseStalledStreams();
  std::fflush(stdout);
  // What the session bus shows of the program goes with it.
  kalorvik::pm::FinishLoopService();
  kalorvik::pm::TearDown();
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG /*cmsg*/) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || s.hmq != NULLHANDLE) return NULLHANDLE;
  std::lock_guard lock(s.queueLock);
  s.hmq = kalorvik::pm::NewHandle();
  s.queue.clear();
  return s.hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (hmq == NULLHANDLE || hmq != s.hmq) return FALSE;
  // The queue's windows go with it.
  for (HWND h : std::vector<HWND>(s.windowOrder)) {
    const kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(h);
    if (w && w->isFrame) WinDestroyWindow(h);
  }
  std::lock_guard lock(s.queueLock);
  s.queue.clear();
  s.timers.clear();
  s.hmq = NULLHANDLE;
  return TRUE;
}
