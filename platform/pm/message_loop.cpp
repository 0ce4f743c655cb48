// The message queue and loop: WinGetMsg (blocking in poll on the display,
// the close signals, the queue's wake-up, the loop's service and the next timer
// deadline), WinDispatchMsg, WinPostMsg and the default window procedure.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "crt.h"
#include "crt_process.h"
#include "loop_service.h"
#include "panel_seam.h"
#include "platform_clock.h"
#include "pm_core.h"

namespace {

// Far more than a loop that keeps up ever holds.
constexpr std::size_t kQueueLimit = 4096;

kalorvik::pm::LoopService* loopService = nullptr;

// Posts from other threads write here; the loop polls it. Made once and
// kept for the process's life, so that no thread ever writes to a
// descriptor that was closed and reused.
int WakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

class CoreSink final : public kalorvik::pm::DriverSink {
 public:
  void CloseRequested(HWND frame) override { kalorvik::pm::PostCloseRequest(frame); }
  void DisplayLost() override {
    kalorvik::pm::CoreState& s = kalorvik::pm::Core();
    if (s.displayLost) return;
    s.displayLost = true;
    CrtMessage("lost the connection to the display");
    kalorvik::pm::PostCloseRequest(NULLHANDLE);
  }
  void ForwardAsked(unsigned long userTime) override { kalorvik::pm::BringFrameForward(userTime); }
};

bool Matches(const QMSG& q, HWND filter, ULONG first, ULONG last) {
  if (q.msg == WM_QUIT) return true;
  if (filter != NULLHANDLE && q.hwnd != filter) return false;
  if (first == 0 && last == 0) return true;
  return q.msg >= first && q.msg <= last;
}

void Fill(PQMSG out, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  *out = QMSG{hwnd, msg, mp1, mp2, static_cast<ULONG>(kalorvik::clock::Now()), POINTL{0, 0}, 0};
}

// Everything that may have happened while nobody looked.
void Gather() {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (kalorvik::crt::TakeCloseSignals()) kalorvik::pm::PostCloseRequest(NULLHANDLE);
  if (s.driver && !s.displayLost) {
    if (s.beepPending.exchange(false, std::memory_order_relaxed)) s.driver->Beep();
    CoreSink sink;
    s.driver->PumpEvents(sink);
  }
  if (loopService) loopService->Run();
  const std::uint64_t now = kalorvik::clock::Now();
  if (s.observer) s.observer->ClockMoved(now);
  kalorvik::pm::DueTimers(now);
}

bool TakeQueued(PQMSG out, HWND filter, ULONG first, ULONG last) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  std::lock_guard lock(s.queueLock);
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    s.queue.erase(it);
    return true;
  }
  return false;
}

bool TakeTimer(PQMSG out, HWND filter, ULONG first, ULONG last) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  kalorvik::pm::TimerRec* best = nullptr;
  for (auto& t : s.timers) {
    if (!t.pending) continue;
    QMSG probe{t.hwnd, WM_TIMER, nullptr, nullptr, 0, {0, 0}, 0};
    if (!Matches(probe, filter, first, last)) continue;
    if (!best || t.pendingSince < best->pendingSince) best = &t;
  }
  if (!best) return false;
  best->pending = false;
  Fill(out, best->hwnd, WM_TIMER, MPFROMLONG(best->id), nullptr);
  if (s.observer) s.observer->TimerTaken();
  return true;
}

// Sleeps until something may have happened; false when nothing ever can.
bool Wait() {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  kalorvik::clock::WaitSet set{};
  set.haveDeadline = kalorvik::pm::NextTimerDeadline(set.deadline);
  std::uint64_t own = 0;
  if (s.observer && s.observer->Deadline(own) && (!set.haveDeadline || own < set.deadline)) {
    set.deadline = own;
    set.haveDeadline = true;
  }
  const int displayFd = (s.driver && !s.displayLost) ? s.driver->EventFd() : -1;
  set.fds[0] = {kalorvik::crt::CloseSignalFd(), POLLIN, 0};
  set.fds[1] = {displayFd, POLLIN, 0};
  set.fds[2] = {WakeFd(), POLLIN, 0};
  set.fds[3] = {loopService ? loopService->Fd() : -1, loopService ? loopService->Events() : short{0}, 0};
  if (!kalorvik::clock::Wait(set)) return false;
  if (set.fds[2].revents & POLLIN) {
    std::uint64_t posts = 0;
    (void)!read(set.fds[2].fd, &posts, sizeof posts);
  }
  if (s.observer) s.observer->LoopWoke();
  return true;
}

// Waits for the display on behalf of a driver's modal loop.
class CloseSignalWait final : public kalorvik::pm::ModalWait {
 public:
  bool WaitUnlessStopped(int fd) override {
    pollfd fds[2] = {{fd, POLLIN, 0}, {kalorvik::crt::CloseSignalFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    // A close signal ends the box; the loop then sees the signal and closes.
    return (fds[1].revents & POLLIN) == 0;
  }
};

}  // namespace

namespace kalorvik::pm {

void SetLoopService(LoopService* service) {
  loopService = service;
}

void FinishLoopService() {
  if (loopService) loopService->Finish();
}

MRESULT SendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowRec* w = FindWindow(hwnd);
  if (!w || !w->proc) return nullptr;
  if (Observer* o = Core().observer) o->MessageSent(hwnd, msg);
  return w->proc(hwnd, msg, mp1, mp2);
}

BOOL PostToQueue(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  CoreState& s = Core();
  QMSG q{};
  Fill(&q, hwnd, msg, mp1, mp2);
  std::lock_guard lock(s.queueLock);
  if (s.hmq == NULLHANDLE || s.queue.size() >= kQueueLimit) return FALSE;
  s.queue.push_back(q);
  return TRUE;
}

void PostCloseRequest(HWND frame) {
  if (!FindWindow(frame)) frame = FirstFrame();
  if (frame != NULLHANDLE)
    PostToQueue(frame, WM_CLOSE, nullptr, nullptr);
  else
    PostToQueue(NULLHANDLE, WM_QUIT, nullptr, nullptr);
}

void WakeQueue() {
  const std::uint64_t one = 1;
  if (WakeFd() >= 0) (void)!write(WakeFd(), &one, sizeof one);
}

ULONG RunModal(DisplayDriver& driver, const std::string& captionUtf8, const std::string& textUtf8, ULONG style) {
  CloseSignalWait wait;
  return driver.MessageBox(captionUtf8, textUtf8, style, wait);
}

}  // namespace kalorvik::pm

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (!pqmsg) return FALSE;
  if (hab == NULLHANDLE || hab != s.hab || s.hmq == NULLHANDLE) {
    Fill(pqmsg, NULLHANDLE, WM_QUIT, nullptr, nullptr);
    return FALSE;
  }
  for (;;) {
    Gather();
    if (TakeQueued(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast) ||
        TakeTimer(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast))
      return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
    if (!Wait()) {
      // Nothing can ever arrive: end the loop rather than hang.
      if (s.observer) s.observer->LoopStarved();
      Fill(pqmsg, NULLHANDLE, WM_QUIT, nullptr, nullptr);
      return FALSE;
    }
  }
}

MRESULT WinDispatchMsg(HAB /*hab*/, PQMSG pqmsg) {
  if (!pqmsg) return nullptr;
  return kalorvik::pm::SendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  {
    // Other threads may ask too; the map changes only under this lock.
    std::lock_guard lock(s.queueLock);
    if (hwnd != NULLHANDLE && !s.windows.count(hwnd)) return FALSE;
  }
  if (!kalorvik::pm::PostToQueue(hwnd, msg, mp1, mp2)) return FALSE;
  // The queue's own thread is not waiting; another may have to wake it.
  if (std::this_thread::get_id() != s.ownerThread.load(std::memory_order_relaxed)) kalorvik::pm::WakeQueue();
  return TRUE;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM /*mp1*/, MPARAM /*mp2*/) {
  switch (msg) {
    case WM_CLOSE:
      kalorvik::pm::PostToQueue(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_ADJUSTWINDOWPOS:  // no change to the proposal
    case WM_ERASEBACKGROUND:  // nothing erased here
    case WM_CREATE:           // creation goes on
    default:
      return nullptr;
  }
}
