// Standard frame windows: WinCreateStdWindow, WinDestroyWindow and the
// frame's own window procedure.
#include "pm_core.h"

namespace {

// Where the shell puts a new frame that asks it to (FCF_SHELLPOSITION).
constexpr LONG kShellX = 40, kShellY = 40, kShellCx = 160, kShellCy = 120;

// WM_CLOSE goes on to the client with the client's own handle, and the client's answer is
// returned. The client is looked up again on each close, because it may have been destroyed while
// its frame lives on.
MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const kalorvik::pm::WindowRec* frame = kalorvik::pm::FindWindow(hwnd);
  switch (msg) {
    case WM_CLOSE:
      // The close request is the client's to decide.
      if (frame && kalorvik::pm::FindWindow(frame->client)) return kalorvik::pm::SendMsg(frame->client, msg, mp1, mp2);
      // With no live client, the default procedure queues WM_QUIT, which makes WinGetMsg return
      // FALSE.
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// The window is erased with its timers and queued messages.
void Forget(HWND hwnd) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  kalorvik::pm::DropTimersOf(hwnd);
  std::erase(s.windowOrder, hwnd);
  std::lock_guard lock(s.queueLock);
  s.windows.erase(hwnd);
  // WM_QUIT stays even when it was queued for this window; dropping it would leave the message
  // loop running after a close.
  std::erase_if(s.queue, [hwnd](const QMSG& q) { return q.hwnd == hwnd && q.msg != WM_QUIT; });
}

// The map changes under the queue's lock, for lookups from other threads.
void Keep(kalorvik::pm::WindowRec&& w) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  const HWND hwnd = w.hwnd;
  {
    std::lock_guard lock(s.queueLock);
    s.windows[hwnd] = std::move(w);
  }
  // Handles are kept in order of creation, so FirstFrame finds the oldest frame still alive.
  s.windowOrder.push_back(hwnd);
}

}  // namespace

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flStyleClient, HMODULE /*hmod*/, ULONG /*idResources*/, PHWND phwndClient) {
  kalorvik::pm::CoreState& s = kalorvik::pm::Core();
  // Cleared up front so that every failing return below leaves no client handle with the caller.
  if (phwndClient) *phwndClient = NULLHANDLE;
  if (s.hab == NULLHANDLE || s.hmq == NULLHANDLE || hwndParent != HWND_DESKTOP) return NULLHANDLE;
  if (kalorvik::pm::Refused(kalorvik::pm::Refusable::kWindowCreation)) return NULLHANDLE;

  const kalorvik::pm::ClassRec* cls = nullptr;
  // A null or empty class name gives a frame without a client; an unknown one fails before
  // anything is made.
  if (pszClientClass && *pszClientClass) {
    auto it = s.classes.find(pszClientClass);
    if (it == s.classes.end()) return NULLHANDLE;
    cls = &it->second;
  }

  const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
  kalorvik::pm::WindowRec frame;
  frame.hwnd = kalorvik::pm::NewHandle();
  frame.isFrame = true;
  frame.frame = frame.hwnd;
  frame.proc = FrameWndProc;
  frame.title = pszTitle ? pszTitle : "";
  frame.style = flStyle;
  frame.createFlags = flags;
  if (flags & FCF_SHELLPOSITION) {
    frame.x = kShellX;
    frame.y = kShellY;
    frame.cx = kShellCx;
    frame.cy = kShellCy;
  }
  // The driver's window comes before the record, so a refusal here leaves nothing to undo.
  if (!s.driver || !s.driver->CreateWindow(frame.hwnd, frame.x, frame.y, frame.cx, frame.cy,
                                           kalorvik::pm::Utf8FromCp866(frame.title)))
    return NULLHANDLE;
  // DriverOf yields the driver only with this set, and WinDestroyWindow relies on that to remove
  // the driver's window.
  frame.inDriver = true;
  const HWND hwndFrame = frame.hwnd;
  const LONG frameCx = frame.cx, frameCy = frame.cy;
  Keep(std::move(frame));

  HWND hwndClient = NULLHANDLE;
  if (cls) {
    kalorvik::pm::WindowRec client;
    client.hwnd = kalorvik::pm::NewHandle();
    client.frame = hwndFrame;
    client.className = pszClientClass;
    client.proc = cls->proc;
    client.style = flStyleClient;
    // The client takes the frame's full size: 160 by 120 under FCF_SHELLPOSITION, a surface of
    // 19200 pels.
    client.cx = frameCx;
    client.cy = frameCy;
    client.visible = true;
    client.surface.Resize(client.cx, client.cy);
    hwndClient = client.hwnd;
    Keep(std::move(client));
    // Linked before WM_CREATE, so that a handler that destroys the frame takes the client with it.
    kalorvik::pm::FindWindow(hwndFrame)->client = hwndClient;

    // A non-zero result from WM_CREATE refuses the creation.
    const MRESULT refused = kalorvik::pm::SendMsg(hwndClient, WM_CREATE, nullptr, nullptr);
    // The handler may have destroyed either window, so both are looked up again; losing one fails
    // the whole creation.
    if (refused != nullptr || !kalorvik::pm::FindWindow(hwndClient) || !kalorvik::pm::FindWindow(hwndFrame)) {
      WinDestroyWindow(hwndFrame);
      return NULLHANDLE;
    }
  }

  if (flStyle & WS_VISIBLE) WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_SHOW);
  if (phwndClient) *phwndClient = hwndClient;
  return hwndFrame;
}

BOOL WinDestroyWindow(HWND hwnd) {
  kalorvik::pm::WindowRec* w = kalorvik::pm::FindWindow(hwnd);
  if (!w) return FALSE;
  const HWND client = w->isFrame ? w->client : NULLHANDLE;
  const HWND frame = w->isFrame ? hwnd : w->frame;

  // Children hear of it first.
  if (client && kalorvik::pm::FindWindow(client)) {
    kalorvik::pm::SendMsg(client, WM_DESTROY, nullptr, nullptr);
    Forget(client);
  }
  if (kalorvik::pm::FindWindow(hwnd)) kalorvik::pm::SendMsg(hwnd, WM_DESTROY, nullptr, nullptr);
  // The procedures just called may have erased the record, so the earlier pointer can't be used.
  // If it is gone, the work is done.
  w = kalorvik::pm::FindWindow(hwnd);
  if (!w) return TRUE;
  // Must precede Forget, since DriverOf reads the record; for a client it yields null.
  if (kalorvik::pm::DisplayDriver* d = kalorvik::pm::DriverOf(*w)) d->DestroyWindow(hwnd);
  const bool wasFrame = w->isFrame;
  Forget(hwnd);
  if (!wasFrame) {
    // Destroying a client alone leaves its frame in place, without a client.
    if (kalorvik::pm::WindowRec* f = kalorvik::pm::FindWindow(frame)) f->client = NULLHANDLE;
  }
  return TRUE;
}
