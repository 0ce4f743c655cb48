// Window timers. A due timer is only marked pending; WinGetMsg turns the
// mark into one WM_TIMER, so a late loop sees one message, not a backlog.
#include "platform_clock.h"
#include "pm_core.h"

namespace {

// Identifiers handed out for timers started with identifier 0.
constexpr ULONG kFirstAutoId = 0x8000;
ULONG nextAutoId = kFirstAutoId;

void Record(bool start, HWND hwnd, ULONG requested, ULONG id, ULONG interval, bool ok) {
  if (kalorvik::pm::Observer* o = kalorvik::pm::Core().observer) o->TimerCall(start, hwnd, requested, id, interval, ok);
}

}  // namespace

namespace kalorvik::pm {

void DueTimers(std::uint64_t now) {
  for (auto& t : Core().timers) {
    if (now < t.deadline) continue;
    if (!t.pending) {
      t.pending = true;
      t.pendingSince = t.deadline;
    }
    // Missed periods are skipped, not queued.
    const std::uint64_t late = now - t.deadline;
    t.deadline += (late / t.interval + 1) * t.interval;
  }
}

bool NextTimerDeadline(std::uint64_t& deadline) {
  bool any = false;
  for (const auto& t : Core().timers) {
    if (t.pending) continue;  // nothing new until it is taken
    if (!any || t.deadline < deadline) deadline = t.deadline;
    any = true;
  }
  return any;
}

void DropTimersOf(HWND hwnd) {
  std::erase_if(Core().timers, [hwnd](const TimerRec& t) { return t.hwnd == hwnd; });
}

}  // namespace kalorvik::pm

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  if (hab == NULLHANDLE || hab != s.hab || !kalorvik::pm::FindWindow(hwnd)) {
    Record(true, hwnd, idTimer, 0, dtTimeout, false);
    return 0;
  }
  const ULONG interval = dtTimeout > 0 ? dtTimeout : 1;
  const std::uint64_t now = kalorvik::clock::Now();
  if (idTimer != 0) {
    // Starting a running timer again restarts it at the new interval.
    for (auto& t : s.timers) {
      if (t.hwnd == hwnd && t.id == idTimer) {
        t.interval = interval;
        t.deadline = now + interval;
        t.pending = false;
        Record(true, hwnd, idTimer, idTimer, dtTimeout, true);
        return idTimer;
      }
    }
  }
  ULONG id = idTimer;
  if (id == 0) {
    id = nextAutoId++;
    if (nextAutoId == 0) nextAutoId = kFirstAutoId;
  }
  s.timers.push_back(kalorvik::pm::TimerRec{hwnd, id, interval, now + interval, false, 0});
  Record(true, hwnd, idTimer, id, dtTimeout, true);
  return id;
}

BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  const std::size_t removed =
      (hab != NULLHANDLE && hab == s.hab)
          ? std::erase_if(s.timers, [&](const kalorvik::pm::TimerRec& t) { return t.hwnd == hwnd && t.id == idTimer; })
          : 0;
  Record(false, hwnd, idTimer, idTimer, 0, removed > 0);
  return removed > 0 ? TRUE : FALSE;
}
