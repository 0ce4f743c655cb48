// Standard frame windows: WinCreateStdWindow, WinDestroyWindow and the
// frame's own window procedure.
#include "pm_core.h"

namespace {

// Where the shell puts a new frame that asks it to (FCF_SHELLPOSITION).
constexpr LONG kShellX = 40, kShellY = 40, kShellCx = 160, kShellCy = 120;

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const pm::WindowRec* frame = pm::LiveWindow(hwnd);
  switch (msg) {
    case WM_CLOSE:
      // The close request is the client's to decide.
      if (frame && pm::LiveWindow(frame->client)) return pm::SendMsg(frame->client, msg, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

void Forget(HWND hwnd) {
  pm::State& s = pm::S();
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return;
  it->second.destroyed = true;
  it->second.surface = pm::Surface{};
  pm::DropTimersOf(hwnd);
  std::erase_if(s.queue, [hwnd](const QMSG& q) { return q.hwnd == hwnd && q.msg != WM_QUIT; });
}

}  // namespace

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flStyleClient, HMODULE /*hmod*/, ULONG /*idResources*/,
                        PHWND phwndClient) {
  pm::State& s = pm::S();
  if (phwndClient) *phwndClient = NULLHANDLE;
  if (s.hab == NULLHANDLE || s.hmq == NULLHANDLE || hwndParent != HWND_DESKTOP) return NULLHANDLE;
  if (s.test.failWindowCreation) return NULLHANDLE;

  const pm::ClassRec* cls = nullptr;
  if (pszClientClass && *pszClientClass) {
    auto it = s.classes.find(pszClientClass);
    if (it == s.classes.end()) return NULLHANDLE;
    cls = &it->second;
  }

  const ULONG flags = pflCreateFlags ? *pflCreateFlags : 0;
  pm::WindowRec frame;
  frame.hwnd = pm::NewHandle();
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
  if (!s.driver ||
      !s.driver->CreateWindow(frame.hwnd, frame.x, frame.y, frame.cx, frame.cy, pm::Utf8FromCp866(frame.title)))
    return NULLHANDLE;
  frame.inDriver = true;
  const HWND hwndFrame = frame.hwnd;
  s.windows[hwndFrame] = std::move(frame);
  s.windowOrder.push_back(hwndFrame);

  HWND hwndClient = NULLHANDLE;
  if (cls) {
    pm::WindowRec client;
    client.hwnd = pm::NewHandle();
    client.frame = hwndFrame;
    client.className = pszClientClass;
    client.proc = cls->proc;
    client.style = flStyleClient;
    client.cx = s.windows[hwndFrame].cx;
    client.cy = s.windows[hwndFrame].cy;
    client.visible = true;
    client.surface.Resize(client.cx, client.cy);
    hwndClient = client.hwnd;
    s.windows[hwndClient] = std::move(client);
    s.windowOrder.push_back(hwndClient);
    s.windows[hwndFrame].client = hwndClient;

    // A non-zero result from WM_CREATE refuses the creation.
    const MRESULT refused = pm::SendMsg(hwndClient, WM_CREATE, nullptr, nullptr);
    pm::WindowRec* c = pm::LiveWindow(hwndClient);
    if (refused != nullptr || !c || !pm::LiveWindow(hwndFrame)) {
      WinDestroyWindow(hwndFrame);
      return NULLHANDLE;
    }
    c->createProcessed = true;
  }

  if (flStyle & WS_VISIBLE) WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_SHOW);
  if (phwndClient) *phwndClient = hwndClient;
  return hwndFrame;
}

BOOL WinDestroyWindow(HWND hwnd) {
  pm::State& s = pm::S();
  pm::WindowRec* w = pm::LiveWindow(hwnd);
  if (!w) return FALSE;
  const HWND client = w->isFrame ? w->client : NULLHANDLE;
  const HWND frame = w->isFrame ? hwnd : w->frame;

  // Children hear of it first.
  if (client && pm::LiveWindow(client)) {
    pm::SendMsg(client, WM_DESTROY, nullptr, nullptr);
    Forget(client);
  }
  if (pm::LiveWindow(hwnd)) pm::SendMsg(hwnd, WM_DESTROY, nullptr, nullptr);
  w = pm::LiveWindow(hwnd);
  if (!w) return TRUE;
  if (w->isFrame && w->inDriver && s.driver) s.driver->DestroyWindow(hwnd);
  w->inDriver = false;
  w->visible = false;
  w->active = false;
  Forget(hwnd);
  if (!w->isFrame) {
    if (pm::WindowRec* f = pm::LiveWindow(frame)) f->client = NULLHANDLE;
  }
  return TRUE;
}
