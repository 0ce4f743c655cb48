// The test controls: a virtual clock installed as the platform's clock, and
// an observer of the window services and the kernel services that records,
// injects failures and stops loops.
#include "platform_testing.h"

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "dos_observer.h"
#include "notify_control.h"
#include "platform_clock.h"
#include "pm_core.h"

namespace kalorvik::pmtest {
namespace {

// Replaces the platform's clock and listens to its window and kernel services, so that a test can
// drive time, make calls fail and read back what happened. Reset comes first: it creates the
// recorder and the virtual clock that later functions reach through plain pointers. The platform
// then calls into the recorder, which counts, stores or refuses. The free functions set its
// switches before a loop runs and copy its records afterwards, while those that inspect live
// windows, timers, bitmaps and presentation spaces read the core's own tables.
class VirtualClock final : public kalorvik::clock::Backend {
 public:
  std::uint64_t Now() override { return now_.load(std::memory_order_relaxed); }
  void Sleep(std::uint32_t ms) override {
    now_.fetch_add(ms, std::memory_order_relaxed);
    slept_.fetch_add(ms, std::memory_order_relaxed);
  }
  // Looks at the descriptors without waiting, then jumps to the deadline.
  bool Wait(kalorvik::clock::WaitSet& set) override {
    const std::uint64_t now = Now();
    // With a deadline, poll only peeks, because the waiting is done by moving the clock. Without
    // one, only a descriptor can end the wait, so poll blocks if the second slot holds one and
    // returns at once if it does not.
    const int timeout = set.haveDeadline ? 0 : (set.fds[1].fd >= 0 ? -1 : 0);
    if (poll(set.fds, std::size(set.fds), timeout) > 0) return true;
    if (!set.haveDeadline) return false;
    // Lands exactly on the deadline: from 40 with a deadline of 100 it adds 60. A deadline already
    // past is left alone, since the unsigned difference would wrap.
    if (set.deadline > now) Advance(set.deadline - now);
    return true;
  }
  void Advance(std::uint64_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }
  std::uint64_t Slept() const { return slept_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> now_{0};
  // Grows only in Sleep; jumps to a deadline and Advance move now_ alone.
  std::atomic<std::uint64_t> slept_{0};
};

// Outlives the bitmap it describes: deletion sets a flag and the entry stays for Bitmaps().
struct BitmapHistory {
  LONG cx, cy;
  bool deleted;
  unsigned setBitsCalls;
};

// Only the last group of fields may be touched from several threads, through `lock` or as atomics.
// The rest is unguarded and belongs to the thread that runs the window services.
class Recorder final : public kalorvik::pm::Observer, public kalorvik::dos::Observer {
 public:
  // Set-up.
  bool refuse[4] = {};
  std::set<std::string> refusedLibraries;

  // Loop stoppers.
  unsigned closeAfterTicks = 0;  // 0: off; else the tick count that closes
  HWND closeAfterTicksFrame = NULLHANDLE;
  bool closeAtSet = false;
  std::uint64_t closeAt = 0;
  HWND closeAtFrame = NULLHANDLE;
  bool starved = false;
  unsigned timerTicks = 0;
  std::uint64_t wakeups = 0;

  // Records.
  std::map<LHANDLE, WindowCalls> calls;
  // Keeps the order of creation, which the map keyed by handle does not.
  std::vector<HBITMAP> bitmapOrder;
  std::map<HBITMAP, BitmapHistory> bitmaps;
  std::vector<AdjustCall> adjusts;
  bool recordMessages = false;
  std::vector<MessageRecord> messages;
  std::vector<TimerEvent> timerEvents;

  // Reached from any thread.
  std::mutex lock;
  // One counter for boxes and alarms, raised under `lock`: an alarm followed by a box gives 1 and
  // 2.
  unsigned sequence = 0;
  std::vector<MessageBoxCall> boxes;
  std::vector<AlarmCall> alarms;
  std::atomic<APIRET> failRc{0};
  std::atomic<int> failTimes{-1};  // < 0: every call while failRc != 0
  std::atomic<unsigned> infoBlockCalls{0};

  // Indexed by the enumerator's value, so the array must have a slot for each Refusable.
  bool Refuses(kalorvik::pm::Refusable call) override { return refuse[static_cast<int>(call)]; }
  bool RefusesLibrary(const char* soname) override { return refusedLibraries.count(soname) != 0; }
  void Called(kalorvik::pm::Counted call, LHANDLE handle) override {
    switch (call) {
      case kalorvik::pm::Counted::kTitleChange:
        ++calls[handle].titleChanges;
        break;
      case kalorvik::pm::Counted::kSetWindowPos:
        ++calls[handle].setWindowPosCalls;
        break;
      case kalorvik::pm::Counted::kRaise:
        ++calls[handle].raises;
        break;
      case kalorvik::pm::Counted::kPresent:
        ++calls[handle].presents;
        break;
      case kalorvik::pm::Counted::kFlash:
        ++calls[handle].flashCalls;
        break;
      case kalorvik::pm::Counted::kSetBitmapBits:
        // Window counts create their entry on first use; a bitmap must already have been recorded
        // by BitmapCreated.
        if (auto it = bitmaps.find(handle); it != bitmaps.end()) ++it->second.setBitsCalls;
        break;
    }
  }
  void MessageSent(HWND hwnd, ULONG msg) override {
    if (recordMessages) messages.push_back({hwnd, msg});
  }
  // The core reports after the window procedure has returned, so swp holds the position as the
  // procedure left it, with its changes.
  void AdjustAsked(HWND hwnd, const SWP& swp, ULONG result) override { adjusts.push_back({hwnd, swp, result}); }
  void BitmapCreated(HBITMAP hbm, LONG cx, LONG cy) override {
    bitmapOrder.push_back(hbm);
    bitmaps[hbm] = {cx, cy, false, 0};
  }
  void BitmapDeleted(HBITMAP hbm) override { bitmaps[hbm].deleted = true; }
  void TimerCall(bool start, HWND hwnd, ULONG requested, ULONG id, ULONG interval, bool ok) override {
    timerEvents.push_back(
        {start ? TimerEvent::Start : TimerEvent::Stop, hwnd, requested, id, interval, ok, kalorvik::clock::Now()});
  }
  void TimerTaken() override {
    ++timerTicks;
    if (closeAfterTicks != 0 && timerTicks >= closeAfterTicks) {
      // Disarmed before posting, so later ticks send no second request.
      closeAfterTicks = 0;
      kalorvik::pm::PostCloseRequest(closeAfterTicksFrame);
    }
  }
  // `at` is written even when no stop is set; only the return value says whether it counts.
  bool Deadline(std::uint64_t& at) override {
    at = closeAt;
    return closeAtSet;
  }
  void ClockMoved(std::uint64_t now) override {
    // Not an equality test, because the clock can jump over the moment: a stop at 100 still fires
    // when the clock goes from 50 to 120.
    if (closeAtSet && now >= closeAt) {
      closeAtSet = false;
      kalorvik::pm::PostCloseRequest(closeAtFrame);
    }
  }
  void LoopWoke() override { ++wakeups; }
  void LoopStarved() override { starved = true; }
  void Alarm(HWND hwnd, ULONG type) override {
    std::lock_guard guard(lock);
    alarms.push_back({hwnd, type, ++sequence});
  }
  void MessageBox(HWND parent, HWND owner, const std::string& text, const std::string& caption, ULONG id,
                  ULONG style) override {
    std::lock_guard guard(lock);
    boxes.push_back({parent, owner, text, caption, id, style, ++sequence});
  }
  APIRET InfoBlocksCalled() override {
    infoBlockCalls.fetch_add(1, std::memory_order_relaxed);
    APIRET rc = failRc.load();
    // With failTimes 2, the first call leaves 1 and the second reaches 0 and clears failRc. Both
    // still return the rc read beforehand, and the third returns 0. A negative failTimes is never
    // counted down.
    if (rc != 0 && failTimes.load() > 0 && --failTimes == 0) failRc = 0;
    return rc;
  }
};

// The environment as the driver chooser reads it: empty while a test wants
// the headless driver (no KALORVIK_DRIVER, no display). A plain function,
// since WinInitialize may run while the process has no descriptor to spare
// for the sanitizers' own checks.
bool forceHeadless = true;
const char* Environment(const char* name) {
  return forceHeadless ? nullptr : std::getenv(name);
}

// Owned here and null until the first Reset; Rec() does not check.
Recorder* recorder = nullptr;
VirtualClock* virtualClock = nullptr;
// A static object, so the deletes in Reset and UseVirtualClock never concern it.
kalorvik::clock::MonotonicClock realClock;

Recorder& Rec() {
  return *recorder;
}

}  // namespace

void Reset() {
  // Torn down while the old recorder and clock still exist, because closing things may still call
  // them.
  kalorvik::pm::TearDown();
  kalorvik::notify::ResetNotifications();
  kalorvik::notify::UseSessionBusAddress("");
  // Nothing reaches the old ones any more; they are let go only now.
  delete recorder;
  delete virtualClock;
  recorder = new Recorder;
  virtualClock = new VirtualClock;
  kalorvik::pm::Core().observer = recorder;
  kalorvik::pm::Core().environment = Environment;
  forceHeadless = true;
  kalorvik::dos::SetObserver(recorder);
  kalorvik::clock::Install(virtualClock);
}

void UseSessionBus(const std::string& address) {
  kalorvik::notify::UseSessionBusAddress(address);
}

bool NotificationsSettled(std::chrono::milliseconds deadline) {
  // Measured on the steady clock, since the platform's clock may be virtual and stand still while
  // the bus answers in real time.
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!kalorvik::notify::NotificationsSettled()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    pollfd fd{kalorvik::notify::NotificationBusFd(), POLLIN, 0};
    // The 10 ms limit brings the loop back to check its state and the deadline even when nothing
    // arrives; poll ignores a negative descriptor and just waits.
    poll(&fd, 1, 10);
  }
  return true;
}

void SelectDriver(Driver driver) {
  forceHeadless = driver == Driver::Headless;
}
std::string ActiveDriver() {
  const kalorvik::pm::DisplayDriver* d = kalorvik::pm::Core().driver.get();
  return d ? d->Name() : "";
}

void UseVirtualClock() {
  delete virtualClock;
  // A new object, so both the time and the slept total start again from 0.
  virtualClock = new VirtualClock;
  kalorvik::clock::Install(virtualClock);
}
void UseRealClock() {
  // The virtual clock is kept, so SleptMilliseconds still gives the total from before the switch.
  realClock = kalorvik::clock::MonotonicClock();
  kalorvik::clock::Install(&realClock);
}
std::uint64_t Now() {
  return kalorvik::clock::Now();
}
void AdvanceClock(std::uint64_t ms) {
  virtualClock->Advance(ms);
  // Moving the clock marks no timer as due by itself; this makes expired ones pending without
  // running the loop.
  kalorvik::pm::DueTimers(kalorvik::clock::Now());
}
std::uint64_t SleptMilliseconds() {
  return virtualClock->Slept();
}

void CloseAfterTicks(unsigned n, HWND frame) {
  // Stored as an absolute count: after 5 ticks, n = 3 closes at 8. An n of 0 counts as 1, because
  // a stored 0 means off.
  Rec().closeAfterTicks = Rec().timerTicks + (n == 0 ? 1 : n);
  Rec().closeAfterTicksFrame = frame;
}

void CloseAt(std::uint64_t ms, HWND frame) {
  // There is one slot, so a later call replaces a stop that has not fired yet.
  Rec().closeAtSet = true;
  Rec().closeAt = ms;
  Rec().closeAtFrame = frame;
}

bool LoopStarved() {
  return Rec().starved;
}
unsigned TimerTicks() {
  return Rec().timerTicks;
}
std::uint64_t LoopWakeups() {
  return Rec().wakeups;
}

void FailWindowCreation(bool fail) {
  Rec().refuse[static_cast<int>(kalorvik::pm::Refusable::kWindowCreation)] = fail;
}
void FailDosGetInfoBlocks(APIRET rc, int times) {
  // times 0 disarms the failure whatever rc is.
  Rec().failRc = times == 0 ? 0 : rc;
  Rec().failTimes = times;
}
void FailDevOpenDC(bool fail) {
  Rec().refuse[static_cast<int>(kalorvik::pm::Refusable::kDevOpenDC)] = fail;
}
void FailCreatePS(bool fail) {
  Rec().refuse[static_cast<int>(kalorvik::pm::Refusable::kCreatePS)] = fail;
}
void FailCreateBitmap(bool fail) {
  Rec().refuse[static_cast<int>(kalorvik::pm::Refusable::kCreateBitmap)] = fail;
}
void FailLibraryLoad(const std::string& soname, bool fail) {
  if (fail)
    Rec().refusedLibraries.insert(soname);
  else
    Rec().refusedLibraries.erase(soname);
}

std::vector<MessageBoxCall> MessageBoxes() {
  std::lock_guard guard(Rec().lock);
  // The copy is made while the lock is held, so the caller can walk it as other threads add boxes.
  return Rec().boxes;
}

std::vector<AlarmCall> Alarms() {
  std::lock_guard guard(Rec().lock);
  return Rec().alarms;
}

// Gives the live record, not a copy: it changes with the window, and the reference must not be
// used after the window is destroyed.
const WindowInfo& Window(HWND hwnd) {
  static const WindowInfo none;
  const kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwnd);
  return w ? *w : none;
}
bool Exists(HWND hwnd) {
  return kalorvik::pm::FindWindow(hwnd) != nullptr;
}

WindowCalls Calls(HWND hwnd) {
  // Looked up with find so that asking about a handle adds no entry. Counts stay readable after
  // the window is gone.
  auto it = Rec().calls.find(hwnd);
  return it == Rec().calls.end() ? WindowCalls{} : it->second;
}

HWND FirstFrame() {
  return kalorvik::pm::FirstFrame();
}

ULONG ClientPixel(HWND client, LONG x, LONG y) {
  const kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(client);
  // Pixels use only the low 24 bits, so the set high byte tells this apart from black.
  if (!w || !w->surface.Contains(x, y)) return 0xFF000000u;
  return w->surface.At(x, y);
}

unsigned Presents(HWND client) {
  return Calls(client).presents;
}

std::vector<AdjustCall> AdjustWindowPosCalls() {
  return Rec().adjusts;
}

void RecordMessages(bool on) {
  // Switching off keeps what was recorded so far.
  Rec().recordMessages = on;
}
std::vector<MessageRecord> Messages() {
  return Rec().messages;
}

std::vector<TimerEvent> TimerEvents() {
  return Rec().timerEvents;
}

unsigned RunningTimers() {
  return static_cast<unsigned>(kalorvik::pm::Core().timers.size());
}

const PresentationSpaceInfo& PresentationSpace(HPS hps) {
  static const PresentationSpaceInfo none;
  auto it = kalorvik::pm::Core().pss.find(hps);
  return it == kalorvik::pm::Core().pss.end() ? none : it->second;
}

std::vector<BitmapInfo> Bitmaps() {
  std::vector<BitmapInfo> out;
  for (HBITMAP h : Rec().bitmapOrder) {
    // at() finds each handle, because BitmapCreated fills the list and the map together and
    // nothing is erased.
    const BitmapHistory& b = Rec().bitmaps.at(h);
    out.push_back({h, b.cx, b.cy, b.deleted, b.setBitsCalls});
  }
  return out;
}

// Counts the core's table, so deleted bitmaps drop out here though Bitmaps() still lists them.
unsigned LiveBitmaps() {
  return static_cast<unsigned>(kalorvik::pm::Core().bitmaps.size());
}

ULONG BitmapPixel(HBITMAP hbm, LONG x, LONG y) {
  auto it = kalorvik::pm::Core().bitmaps.find(hbm);
  if (it == kalorvik::pm::Core().bitmaps.end()) return 0xFF000000u;
  const auto& b = it->second;
  if (x < 0 || y < 0 || x >= b.cx || y >= b.cy) return 0xFF000000u;
  // Rows start at the bottom and are stride bytes apart, with three bytes a pel in the order blue,
  // green, red. With a stride of 12, pel (2, 1) starts at byte 18, and bytes 10 20 30 in hex give
  // 0x302010.
  const BYTE* p = &b.bits[static_cast<std::size_t>(y) * b.stride + static_cast<std::size_t>(x) * 3];
  return (ULONG{p[2]} << 16) | (ULONG{p[1]} << 8) | p[0];
}

unsigned InfoBlockCalls() {
  return Rec().infoBlockCalls.load();
}

}  // namespace kalorvik::pmtest
