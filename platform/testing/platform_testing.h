// Controls for tests of code that runs on the platform layer: a virtual
// clock, loop stoppers, failure injection, and inspection of windows,
// timers, bitmaps and presentation spaces. They are back ends and an
// observer that this library installs in the platform; the program runs
// without them.
//
// Typical use:
//   void SetUp() override { kalorvik::pmtest::Reset(); }   // headless, virtual clock
//   kalorvik::pmtest::CloseAfterTicks(3);                  // then run the program's loop
//   ... WinGetMsg/WinDispatchMsg until FALSE ...
//   EXPECT_EQ(kalorvik::pmtest::Window(hwndFrame).title, "42");
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics.h"
#include "kernel.h"
#include "pm_records.h"
#include "window_services.h"

namespace kalorvik::pmtest {

// ---- Set-up -------------------------------------------------------------

// Ends whatever the previous test left behind (windows, queues, timers,
// bitmaps, an open X connection, installed signal handlers) and puts the
// platform into its test state: headless driver, virtual clock at 0, no
// injected failures, nothing recorded. Call at the start of every test.
void Reset();

// Which display driver the next WinInitialize picks. Reset() selects
// Headless; FromEnvironment does what the program does outside tests
// (the driver KALORVIK_DRIVER names, else x11 when DISPLAY reaches a
// server, headless otherwise).
enum class Driver { Headless, FromEnvironment };
void SelectDriver(Driver driver);

// Name of the driver WinInitialize picked ("wayland", "x11", "headless"), or "" before.
std::string ActiveDriver();

// ---- Desktop notification ---------------------------------------------

// Reset() leaves no session bus, whatever the environment says; this puts
// one in ("unix:path=..."), as DBUS_SESSION_BUS_ADDRESS would.
void UseSessionBus(const std::string& address);

// Drives the notification's connection (without the message loop) until
// nothing is in flight and nothing asked for can go out yet; false at the
// deadline.
bool NotificationsSettled(std::chrono::milliseconds deadline = std::chrono::seconds(10));

// ---- Clock --------------------------------------------------------------

// Virtual clock (the default after Reset): when the queue is empty, the
// message loop jumps the clock to the next timer deadline instead of
// waiting; DosSleep returns at once and adds to the clock.
// Real clock: the loop really blocks in poll; DosSleep really sleeps.
void UseVirtualClock();
void UseRealClock();

// Milliseconds on the platform's clock since Reset (virtual or real).
std::uint64_t Now();

// Moves the virtual clock forward; timers that fall due become pending.
void AdvanceClock(std::uint64_t ms);

// The sum of DosSleep's arguments on the virtual clock.
std::uint64_t SleptMilliseconds();

// ---- Stopping a running loop ---------------------------------------------

// After the n-th WM_TIMER (counted over all windows from now on) has been
// taken by WinGetMsg, a close request (WM_CLOSE) is posted to `frame`, or to
// the first live frame window when `frame` is NULLHANDLE. The timer message
// is still dispatched, so exactly n ticks run before the close.
void CloseAfterTicks(unsigned n, HWND frame = NULLHANDLE);

// When the clock reaches `ms` (virtual or real, since Reset), a close
// request is posted to `frame` (or the first live frame).
void CloseAt(std::uint64_t ms, HWND frame = NULLHANDLE);

// With the virtual clock, a loop that has nothing left to wait for (no
// message, no timer, no stopper) would block forever; instead WinGetMsg
// returns FALSE as for WM_QUIT and this turns true.
bool LoopStarved();

// WM_TIMER messages taken by WinGetMsg since Reset.
unsigned TimerTicks();

// Times the loop went to sleep in poll and woke up (real clock), or jumped
// the virtual clock: a measure of idleness.
std::uint64_t LoopWakeups();

// ---- Failure injection ----------------------------------------------------

// While set, WinCreateStdWindow returns 0 and leaves no window behind.
void FailWindowCreation(bool fail);

// While rc is not 0, DosGetInfoBlocks returns rc and writes nothing. With
// times > 0 only the next `times` calls fail, then calls succeed again.
void FailDosGetInfoBlocks(APIRET rc, int times = -1);

// While set, the call returns its failure value (0 / NULLHANDLE).
void FailDevOpenDC(bool fail);
void FailCreatePS(bool fail);
void FailCreateBitmap(bool fail);

// While set, a driver's client library of that soname ("libX11.so.6") fails
// to load as on a machine without it, and the driver cannot start.
void FailLibraryLoad(const std::string& soname, bool fail = true);

// ---- Message box and alarm ------------------------------------------------

// Headless, the message box is answered at once with MBID_OK.
struct MessageBoxCall {
  HWND parent;
  HWND owner;
  std::string text;     // as passed (the platform's code page 866)
  std::string caption;  // as passed
  ULONG id;
  ULONG style;
  unsigned sequence;  // order among alarms and message boxes, from 1
};
std::vector<MessageBoxCall> MessageBoxes();

struct AlarmCall {
  HWND hwnd;
  ULONG type;
  unsigned sequence;  // shared with MessageBoxCall::sequence
};
std::vector<AlarmCall> Alarms();

// ---- Windows ------------------------------------------------------------

// The core's own record of a window that exists; for any other handle (one
// destroyed, or never made) an empty record with hwnd NULLHANDLE.
// Frame: x, y its lower-left corner on the screen (origin lower left).
// Client: position inside its frame.
using WindowInfo = kalorvik::pm::WindowRec;
const WindowInfo& Window(HWND hwnd);
bool Exists(HWND hwnd);

// Calls on a window since Reset, counted while it existed.
struct WindowCalls {
  unsigned titleChanges = 0;  // WinSetWindowText calls that changed the text
  unsigned setWindowPosCalls = 0;
  unsigned raises = 0;      // WinSetWindowPos calls that raised it to the top
  unsigned presents = 0;    // client: blits into it, each presented to the driver
  unsigned flashCalls = 0;  // frame: WinFlashWindow calls on it
};
WindowCalls Calls(HWND hwnd);

// The first frame window, or NULLHANDLE.
HWND FirstFrame();

// The client area's pixels as shown on the screen, 0xRRGGBB, addressed in
// the window's own coordinates: (0, 0) is the lower-left pel. Before any
// blit the area holds the background 0xFFFFFF. Out of range gives 0xFF000000.
ULONG ClientPixel(HWND client, LONG x, LONG y);
unsigned Presents(HWND client);

// Each WM_ADJUSTWINDOWPOS sent, with the proposed position and the result
// of the window procedure.
struct AdjustCall {
  HWND hwnd;
  SWP swp;
  ULONG result;
};
std::vector<AdjustCall> AdjustWindowPosCalls();

// Every message handed to a window procedure (posted, sent or dispatched),
// in order; enable first since it grows quickly.
struct MessageRecord {
  HWND hwnd;
  ULONG msg;
};
void RecordMessages(bool on);
std::vector<MessageRecord> Messages();

// ---- Timers ---------------------------------------------------------------

struct TimerEvent {
  enum Kind { Start, Stop } kind;
  HWND hwnd;
  ULONG idRequested;  // idTimer as passed
  ULONG id;           // the timer it acted on (Start: what it returned)
  ULONG interval;     // Start: dtTimeout
  bool ok;            // what the call returned as success
  std::uint64_t at;   // clock time of the call
};
std::vector<TimerEvent> TimerEvents();

// Timers running now.
unsigned RunningTimers();

// ---- Device contexts, presentation spaces, bitmaps ------------------------

// The core's record of a presentation space; an empty one (hdc NULLHANDLE)
// for an unknown handle.
using PresentationSpaceInfo = kalorvik::pm::PsRec;
const PresentationSpaceInfo& PresentationSpace(HPS hps);

struct BitmapInfo {
  HBITMAP hbm;
  LONG cx, cy;
  bool deleted;
  unsigned setBitsCalls;  // GpiSetBitmapBits into it
};
// Every bitmap created since Reset, in order.
std::vector<BitmapInfo> Bitmaps();
unsigned LiveBitmaps();

// One pel of a live bitmap, 0xRRGGBB, (0, 0) its lower-left; 0xFF000000
// when out of range or unknown.
ULONG BitmapPixel(HBITMAP hbm, LONG x, LONG y);

// ---- Threads ----------------------------------------------------------

// DosGetInfoBlocks calls since Reset (failed ones included).
unsigned InfoBlockCalls();

}  // namespace kalorvik::pmtest
