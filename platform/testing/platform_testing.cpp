#include "platform_testing.h"

#include "dos_testing_hooks.h"
#include "platform_clock.h"
#include "pm_core.h"

namespace pmtest {

void Reset() {
  pm::TearDown();
  pm::State& s = pm::S();
  s.windows.clear();
  s.windowOrder.clear();
  s.bitmaps.clear();
  s.bitmapOrder.clear();
  s.test = pm::TestRec{};
  s.test.forceHeadless = true;
  dos_hooks::Reset();
  platform_clock::SetVirtual(true);
}

void SelectDriver(Driver driver) { pm::S().test.forceHeadless = driver == Driver::Headless; }

std::string ActiveDriver() { return pm::S().driverName; }

void UseVirtualClock() { platform_clock::SetVirtual(true); }
void UseRealClock() { platform_clock::SetVirtual(false); }
std::uint64_t Now() { return platform_clock::Now(); }
void AdvanceClock(std::uint64_t ms) {
  platform_clock::Advance(ms);
  pm::DueTimers(platform_clock::Now());
}

std::vector<ULONG> Sleeps() { return dos_hooks::Get().sleeps; }
std::uint64_t SleptMilliseconds() {
  std::uint64_t sum = 0;
  for (ULONG ms : dos_hooks::Get().sleeps) sum += ms;
  return sum;
}

void CloseAfterTicks(unsigned n, HWND frame) {
  auto& t = pm::S().test;
  t.closeAfterTicks = t.timerTicks + (n == 0 ? 1 : n);
  t.closeAfterTicksFrame = frame;
}

void CloseAt(std::uint64_t ms, HWND frame) {
  auto& t = pm::S().test;
  t.closeAtSet = true;
  t.closeAt = ms;
  t.closeAtFrame = frame;
}

bool LoopStarved() { return pm::S().test.starved; }
unsigned TimerTicks() { return pm::S().test.timerTicks; }
std::uint64_t LoopWakeups() { return pm::S().test.wakeups; }

void FailWindowCreation(bool fail) { pm::S().test.failWindowCreation = fail; }
void FailDosGetInfoBlocks(APIRET rc, int times) {
  dos_hooks::Get().failRc = times == 0 ? 0 : rc;
  dos_hooks::Get().failTimes = times;
}
void FailDevOpenDC(bool fail) { pm::S().test.failDevOpenDC = fail; }
void FailCreatePS(bool fail) { pm::S().test.failCreatePS = fail; }
void FailCreateBitmap(bool fail) { pm::S().test.failCreateBitmap = fail; }

std::vector<MessageBoxCall> MessageBoxes() {
  std::vector<MessageBoxCall> out;
  for (const auto& b : pm::S().test.boxes) out.push_back({b.parent, b.owner, b.text, b.caption, b.id, b.style, b.sequence});
  return out;
}
void AnswerMessageBoxWith(ULONG answer) { pm::S().test.messageBoxAnswer = answer; }

std::vector<AlarmCall> Alarms() {
  std::vector<AlarmCall> out;
  for (const auto& a : pm::S().test.alarms) out.push_back({a.hwnd, a.type, a.sequence});
  return out;
}

WindowInfo Window(HWND hwnd) {
  WindowInfo info;
  auto it = pm::S().windows.find(hwnd);
  if (it == pm::S().windows.end()) return info;
  const pm::WindowRec& w = it->second;
  info.exists = !w.destroyed;
  info.destroyed = w.destroyed;
  info.isFrame = w.isFrame;
  info.frame = w.frame;
  info.client = w.client;
  info.className = w.className;
  info.title = w.title;
  info.titleChanges = w.titleChanges;
  info.style = w.style;
  info.createFlags = w.createFlags;
  info.x = w.x;
  info.y = w.y;
  info.cx = w.cx;
  info.cy = w.cy;
  info.visible = w.visible && !w.destroyed;
  info.active = w.active && !w.destroyed;
  info.raises = w.raises;
  info.flashing = w.flashing;
  info.flashCalls = w.flashCalls;
  info.setWindowPosCalls = w.setWindowPosCalls;
  info.createProcessed = w.createProcessed;
  return info;
}

std::vector<HWND> Windows() { return pm::S().windowOrder; }
HWND FirstFrame() { return pm::FirstLiveFrame(); }

ULONG ClientPixel(HWND client, LONG x, LONG y) {
  const pm::WindowRec* w = pm::LiveWindow(client);
  if (!w || !w->surface.Contains(x, y)) return 0xFF000000u;
  return w->surface.At(x, y);
}

unsigned Presents(HWND client) {
  auto it = pm::S().windows.find(client);
  return it == pm::S().windows.end() ? 0 : it->second.presents;
}

std::vector<AdjustCall> AdjustWindowPosCalls() {
  std::vector<AdjustCall> out;
  for (const auto& a : pm::S().test.adjusts) out.push_back({a.hwnd, a.swp, a.result});
  return out;
}

void RecordMessages(bool on) { pm::S().test.recordMessages = on; }
std::vector<MessageRecord> Messages() {
  std::vector<MessageRecord> out;
  for (const auto& m : pm::S().test.messages) out.push_back({m.hwnd, m.msg});
  return out;
}

std::vector<TimerEvent> TimerEvents() {
  std::vector<TimerEvent> out;
  for (const auto& e : pm::S().test.timerEvents)
    out.push_back({e.start ? TimerEvent::Start : TimerEvent::Stop, e.hwnd, e.idRequested, e.id, e.interval, e.ok, e.at});
  return out;
}

unsigned RunningTimers() { return static_cast<unsigned>(pm::S().timers.size()); }

PresentationSpaceInfo PresentationSpace(HPS hps) {
  PresentationSpaceInfo info;
  auto it = pm::S().pss.find(hps);
  if (it == pm::S().pss.end()) return info;
  info.exists = true;
  info.hdc = it->second.hdc;
  info.memory = it->second.memory;
  info.options = it->second.options;
  info.rgb = it->second.rgb;
  info.selected = it->second.selected;
  return info;
}

std::vector<BitmapInfo> Bitmaps() {
  std::vector<BitmapInfo> out;
  for (HBITMAP h : pm::S().bitmapOrder) {
    const auto& b = pm::S().bitmaps.at(h);
    out.push_back({h, b.cx, b.cy, b.deleted, b.setBitsCalls});
  }
  return out;
}

unsigned LiveBitmaps() {
  unsigned n = 0;
  for (const auto& [h, b] : pm::S().bitmaps) n += b.deleted ? 0 : 1;
  return n;
}

ULONG BitmapPixel(HBITMAP hbm, LONG x, LONG y) {
  auto it = pm::S().bitmaps.find(hbm);
  if (it == pm::S().bitmaps.end() || it->second.deleted) return 0xFF000000u;
  const auto& b = it->second;
  if (x < 0 || y < 0 || x >= b.cx || y >= b.cy) return 0xFF000000u;
  const BYTE* p = &b.bits[static_cast<std::size_t>(y) * b.stride + static_cast<std::size_t>(x) * 3];
  return (ULONG{p[2]} << 16) | (ULONG{p[1]} << 8) | p[0];
}

unsigned InfoBlockCalls() { return dos_hooks::Get().infoBlockCalls; }

}  // namespace pmtest
