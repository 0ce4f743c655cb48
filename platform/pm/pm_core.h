// The window services' own records: anchor block, queue, classes, windows,
// timers, device contexts, presentation spaces and bitmaps, and what tests
// may inject or inspect. One process-wide instance; one thread uses it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/display_driver.h"
#include "drivers/surface.h"
#include "graphics.h"
#include "window_services.h"

namespace pm {

struct WindowRec {
  HWND hwnd = NULLHANDLE;
  bool isFrame = false;
  HWND frame = NULLHANDLE;
  HWND client = NULLHANDLE;
  std::string className;
  PFNWP proc = nullptr;
  std::string title;
  unsigned titleChanges = 0;
  ULONG style = 0;
  ULONG createFlags = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  bool visible = false;
  bool active = false;
  unsigned raises = 0;
  unsigned setWindowPosCalls = 0;
  bool createProcessed = false;
  bool destroyed = false;
  bool inDriver = false;  // the driver has a window for this frame
  HDC hdc = NULLHANDLE;
  Surface surface;        // client: its pixels as shown
  unsigned presents = 0;
  bool flashing = false;  // frame: asks for attention
  unsigned flashCalls = 0;
};

struct TimerRec {
  HWND hwnd = NULLHANDLE;
  ULONG id = 0;
  ULONG interval = 0;
  std::uint64_t deadline = 0;
  bool pending = false;
  std::uint64_t pendingSince = 0;
};

struct DcRec {
  bool memory = false;
  HWND hwnd = NULLHANDLE;
};

struct PsRec {
  HDC hdc = NULLHANDLE;
  bool memory = false;
  ULONG options = 0;
  bool rgb = false;
  HBITMAP selected = NULLHANDLE;
};

struct BitmapRec {
  LONG cx = 0, cy = 0;
  std::size_t stride = 0;            // bytes per row, a multiple of 4
  std::vector<std::uint8_t> bits;    // 24-bit blue, green, red; rows bottom-up
  bool deleted = false;
  unsigned setBitsCalls = 0;
  HPS selectedIn = NULLHANDLE;
};

struct ClassRec {
  PFNWP proc = nullptr;
  ULONG style = 0;
};

// Test controls (see platform_testing.h).
struct TestRec {
  bool forceHeadless = false;
  bool failWindowCreation = false;
  bool failDevOpenDC = false;
  bool failCreatePS = false;
  bool failCreateBitmap = false;
  unsigned closeAfterTicks = 0;      // 0: off; else the tick count that closes
  HWND closeAfterTicksFrame = NULLHANDLE;
  bool closeAtSet = false;
  std::uint64_t closeAt = 0;
  HWND closeAtFrame = NULLHANDLE;
  bool starved = false;
  unsigned timerTicks = 0;
  std::uint64_t wakeups = 0;
  ULONG messageBoxAnswer = 0;        // 0: what the driver answers
  unsigned sequence = 0;
  struct Box { HWND parent, owner; std::string text, caption; ULONG id, style; unsigned sequence; };
  std::vector<Box> boxes;
  struct Alarm { HWND hwnd; ULONG type; unsigned sequence; };
  std::vector<Alarm> alarms;
  struct Adjust { HWND hwnd; SWP swp; ULONG result; };
  std::vector<Adjust> adjusts;
  bool recordMessages = false;
  struct Message { HWND hwnd; ULONG msg; };
  std::vector<Message> messages;
  struct TimerEvt { bool start; HWND hwnd; ULONG idRequested, id, interval; bool ok; std::uint64_t at; };
  std::vector<TimerEvt> timerEvents;
};

struct State {
  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
  std::unique_ptr<DisplayDriver> driver;
  std::string driverName;
  bool displayLost = false;
  std::map<std::string, ClassRec> classes;
  std::map<HWND, WindowRec> windows;  // destroyed ones stay, marked
  std::vector<HWND> windowOrder;
  std::deque<QMSG> queue;
  std::vector<TimerRec> timers;
  std::map<HDC, DcRec> dcs;
  std::map<HPS, PsRec> pss;
  std::map<HBITMAP, BitmapRec> bitmaps;  // deleted ones stay, marked, without bits
  std::vector<HBITMAP> bitmapOrder;
  TestRec test;
};

State& S();

// A fresh handle, never handed out before in this process.
LHANDLE NewHandle();

// Live (created, not destroyed) window, or null.
WindowRec* LiveWindow(HWND hwnd);
HWND FirstLiveFrame();

// Sends a message straight to a window procedure; 0 for a dead window.
MRESULT SendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Queues a message; FALSE when there is no queue or the queue is full.
BOOL PostToQueue(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// A close request for the frame (or the first frame); WM_QUIT with none.
void PostCloseRequest(HWND frame);

// Timers.
void DueTimers(std::uint64_t now);
bool NextTimerDeadline(std::uint64_t& deadline);
void DropTimersOf(HWND hwnd);

// Destroys every window, timer and graphics object and releases the driver.
void TearDown();

// Code page 866 to UTF-8.
std::string Utf8FromCp866(const std::string& text);

}  // namespace pm
