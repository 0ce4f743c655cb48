// The message queue and loop: WinGetMsg (blocking in poll on the display,
// the signal pipe and the next timer deadline), WinDispatchMsg, WinPostMsg
// and the default window procedure.
#include <poll.h>

#include <cerrno>
#include <cstdio>

#include "crt_process.h"
#include "platform_clock.h"
#include "pm_core.h"

namespace {

// Far more than a loop that keeps up ever holds.
constexpr std::size_t kQueueLimit = 4096;

class CoreSink final : public pm::DriverSink {
 public:
  void CloseRequested(HWND frame) override { pm::PostCloseRequest(frame); }
  void DisplayLost() override {
    pm::State& s = pm::S();
    if (s.displayLost) return;
    s.displayLost = true;
    std::fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
    pm::PostCloseRequest(NULLHANDLE);
  }
};

bool Matches(const QMSG& q, HWND filter, ULONG first, ULONG last) {
  if (q.msg == WM_QUIT) return true;
  if (filter != NULLHANDLE && q.hwnd != filter) return false;
  if (first == 0 && last == 0) return true;
  return q.msg >= first && q.msg <= last;
}

void Fill(PQMSG out, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  *out = QMSG{hwnd, msg, mp1, mp2, static_cast<ULONG>(platform_clock::Now()), POINTL{0, 0}, 0};
}

// Everything that may have happened while nobody looked.
void Gather() {
  pm::State& s = pm::S();
  if (crt::TakeCloseSignals()) pm::PostCloseRequest(NULLHANDLE);
  if (s.driver && !s.displayLost) {
    CoreSink sink;
    s.driver->PumpEvents(sink);
  }
  const std::uint64_t now = platform_clock::Now();
  if (s.test.closeAtSet && now >= s.test.closeAt) {
    s.test.closeAtSet = false;
    pm::PostCloseRequest(s.test.closeAtFrame);
  }
  pm::DueTimers(now);
}

bool TakeQueued(PQMSG out, HWND filter, ULONG first, ULONG last) {
  auto& q = pm::S().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    q.erase(it);
    return true;
  }
  return false;
}

bool TakeTimer(PQMSG out, HWND filter, ULONG first, ULONG last) {
  pm::State& s = pm::S();
  pm::TimerRec* best = nullptr;
  for (auto& t : s.timers) {
    if (!t.pending) continue;
    QMSG probe{t.hwnd, WM_TIMER, nullptr, nullptr, 0, {0, 0}, 0};
    if (!Matches(probe, filter, first, last)) continue;
    if (!best || t.pendingSince < best->pendingSince) best = &t;
  }
  if (!best) return false;
  best->pending = false;
  Fill(out, best->hwnd, WM_TIMER, MPFROMLONG(best->id), nullptr);
  ++s.test.timerTicks;
  if (s.test.closeAfterTicks != 0 && s.test.timerTicks >= s.test.closeAfterTicks) {
    s.test.closeAfterTicks = 0;
    pm::PostCloseRequest(s.test.closeAfterTicksFrame);
  }
  return true;
}

// Sleeps until something may have happened; false when nothing ever can.
bool Wait() {
  pm::State& s = pm::S();
  std::uint64_t deadline = 0;
  bool haveDeadline = pm::NextTimerDeadline(deadline);
  if (s.test.closeAtSet && (!haveDeadline || s.test.closeAt < deadline)) {
    deadline = s.test.closeAt;
    haveDeadline = true;
  }
  const int displayFd = (s.driver && !s.displayLost) ? s.driver->EventFd() : -1;
  const std::uint64_t now = platform_clock::Now();

  if (platform_clock::IsVirtual()) {
    // Look at the display and the signals without waiting, then jump.
    pollfd fds[2] = {{crt::CloseSignalFd(), POLLIN, 0}, {displayFd, POLLIN, 0}};
    const int ready = poll(fds, 2, haveDeadline ? 0 : (displayFd >= 0 ? -1 : 0));
    ++s.test.wakeups;
    if (ready > 0) return true;
    if (!haveDeadline) return false;
    if (deadline > now) platform_clock::Advance(deadline - now);
    return true;
  }

  int timeout = -1;
  if (haveDeadline) {
    const std::uint64_t wait = deadline > now ? deadline - now : 0;
    timeout = wait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(wait);
  }
  pollfd fds[2] = {{crt::CloseSignalFd(), POLLIN, 0}, {displayFd, POLLIN, 0}};
  if (fds[0].fd < 0 && displayFd < 0 && !haveDeadline) return false;
  const int ready = poll(fds, 2, timeout);
  ++s.test.wakeups;
  if (ready < 0 && errno != EINTR) return false;
  return true;
}

}  // namespace

namespace pm {

MRESULT SendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  WindowRec* w = LiveWindow(hwnd);
  if (!w || !w->proc) return nullptr;
  if (S().test.recordMessages) S().test.messages.push_back({hwnd, msg});
  return w->proc(hwnd, msg, mp1, mp2);
}

BOOL PostToQueue(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  State& s = S();
  if (s.hmq == NULLHANDLE || s.queue.size() >= kQueueLimit) return FALSE;
  QMSG q{};
  Fill(&q, hwnd, msg, mp1, mp2);
  s.queue.push_back(q);
  return TRUE;
}

void PostCloseRequest(HWND frame) {
  if (!LiveWindow(frame)) frame = FirstLiveFrame();
  if (frame != NULLHANDLE)
    PostToQueue(frame, WM_CLOSE, nullptr, nullptr);
  else
    PostToQueue(NULLHANDLE, WM_QUIT, nullptr, nullptr);
}

}  // namespace pm

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
  pm::State& s = pm::S();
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
      s.test.starved = true;
      Fill(pqmsg, NULLHANDLE, WM_QUIT, nullptr, nullptr);
      return FALSE;
    }
  }
}

MRESULT WinDispatchMsg(HAB /*hab*/, PQMSG pqmsg) {
  if (!pqmsg) return nullptr;
  return pm::SendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (hwnd != NULLHANDLE && !pm::LiveWindow(hwnd)) return FALSE;
  return pm::PostToQueue(hwnd, msg, mp1, mp2);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM /*mp1*/, MPARAM /*mp2*/) {
  switch (msg) {
    case WM_CLOSE:
      pm::PostToQueue(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_ADJUSTWINDOWPOS:  // no change to the proposal
    case WM_ERASEBACKGROUND:  // nothing erased here
    case WM_CREATE:           // creation goes on
    default:
      return nullptr;
  }
}
