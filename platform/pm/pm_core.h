// The window services' own state: anchor block, queue, classes, windows,
// timers, device contexts, presentation spaces and bitmaps. One process-wide
// instance, used by the thread that made the queue; only the queue and the
// alarm are reached from other threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/display_driver.h"
#include "pm_observer.h"
#include "pm_records.h"

namespace kalorvik::pm {

struct CoreState {
  HAB hab = NULLHANDLE;
  std::atomic<HMQ> hmq{NULLHANDLE};
  std::atomic<std::thread::id> ownerThread{};  // the thread that called WinInitialize
  std::unique_ptr<DisplayDriver> driver;
  bool displayLost = false;
  std::map<std::string, ClassRec> classes;
  // Destroyed windows are erased. Other threads look windows up under
  // queueLock; the queue's thread changes the map only while holding it.
  std::map<HWND, WindowRec> windows;
  std::vector<HWND> windowOrder;
  std::mutex queueLock;
  std::deque<QMSG> queue;                // under queueLock
  std::atomic<bool> beepPending{false};  // WinAlarm from another thread
  std::vector<TimerRec> timers;
  std::map<HDC, DcRec> dcs;
  std::map<HPS, PsRec> pss;
  std::map<HBITMAP, BitmapRec> bitmaps;  // deleted ones are erased
  Observer* observer = nullptr;          // none in the program
  // Where the driver chooser and the drivers read their environment
  // (KALORVIK_DRIVER, DISPLAY): getenv, unless the test controls put in
  // their own source (null for every name: the headless driver).
  const char* (*environment)(const char* name) = nullptr;
};

CoreState& Core();

// A fresh handle, never handed out before in this process.
LHANDLE NewHandle();

// The window, or null for one that does not exist (any more).
WindowRec* FindWindow(HWND hwnd);
HWND FirstFrame();

// The driver that shows this window: a frame's own, while the driver has it.
DisplayDriver* DriverOf(const WindowRec& w);

// Sends a message straight to a window procedure; 0 for a dead window.
MRESULT SendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Queues a message from any thread; FALSE when there is no queue or it is full.
BOOL PostToQueue(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// A close request for the frame (or the first frame); WM_QUIT with none.
void PostCloseRequest(HWND frame);
// Wakes the queue's thread when it waits (from any thread).
void WakeQueue();
// A driver's modal message box, ended early by a close signal.
ULONG RunModal(DisplayDriver& driver, const std::string& captionUtf8, const std::string& textUtf8, ULONG style);

// The observer's points, for the calls that it may count or refuse.
inline void Count(Counted call, LHANDLE handle) {
  if (Observer* o = Core().observer) o->Called(call, handle);
}
inline bool Refused(Refusable call) {
  Observer* o = Core().observer;
  return o && o->Refuses(call);
}

// Timers.
void DueTimers(std::uint64_t now);
bool NextTimerDeadline(std::uint64_t& deadline);
void DropTimersOf(HWND hwnd);

// Destroys every window, timer and graphics object and releases the driver.
void TearDown();

// Code page 866 to UTF-8.
std::string Utf8FromCp866(const std::string& text);

}  // namespace kalorvik::pm
