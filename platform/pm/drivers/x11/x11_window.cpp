// Top-level windows: creation with the window manager's hints, title,
// placement (converted from the platform's lower-left origin of the work
// area), show, raise, activate and the call for attention.
#include <algorithm>
#include <cstring>

#include "x11_driver.h"
#include "x11_properties.h"

namespace kalorvik::pm::x11 {
namespace {

// _MOTIF_WM_HINTS: move and close only; border, title and menu.
constexpr long kMwmHintsFunctions = 1, kMwmHintsDecorations = 2;
constexpr long kMwmFuncMove = 4, kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2, kMwmDecorTitle = 8, kMwmDecorMenu = 16;

int Extent(int v) {
  return v < 1 ? 1 : v;
}

}  // namespace

void X11Driver::SetFixedSize(Window window, int x, int yTop, int cx, int cy, int gravity) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  // The program's position, not the user's. The gravity's reference point
  // (the lower-left corner for SouthWestGravity) of the decorated frame is
  // where the window's was asked for.
  hints->flags = PSize | PMinSize | PMaxSize | PPosition | PWinGravity;
  hints->x = x;
  hints->y = yTop;
  hints->width = hints->min_width = hints->max_width = Extent(cx);
  hints->height = hints->min_height = hints->max_height = Extent(cy);
  hints->win_gravity = gravity;
  XSetWMNormalHints(dpy, window, hints);
  XFree(hints);
}

void X11Driver::WriteWmHints(Window window, bool urgent) {
  XWMHints* wm = XAllocWMHints();
  if (!wm) return;
  wm->flags = InputHint | StateHint | (urgent ? XUrgencyHint : 0);
  wm->input = True;
  wm->initial_state = NormalState;
  XSetWMHints(dpy, window, wm);
  XFree(wm);
}

Rect X11Driver::ClientGeometry(int x, int y, int cx, int cy, const FrameExtents& extents, int& scale) {
  const Rect area = MonitorWorkArea(ReadLayout());
  scale = ScaleThatFits(wantedScale, area, x, y, cx, cy, extents);
  return ClientRect(area, x, y, cx, cy, scale);
}

void X11Driver::ChangeState(Window window, long action, Atom first, Atom second) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = atoms.netWmState;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = action;
  ev.xclient.data.l[1] = static_cast<long>(first);
  ev.xclient.data.l[2] = static_cast<long>(second);
  ev.xclient.data.l[3] = 1;  // from an application
  XSendEvent(dpy, RootWindow(dpy, screen), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void X11Driver::WriteTitle(Window window, const std::string& titleUtf8) {
  XChangeProperty(dpy, window, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(titleUtf8.data()), static_cast<int>(titleUtf8.size()));
  // WM_NAME for older window managers, in the locale-free Latin-1 form.
  std::string latin1;
  for (std::size_t i = 0; i < titleUtf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(titleUtf8[i]);
    if (c < 0x80) {
      latin1 += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < titleUtf8.size()) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(titleUtf8[i + 1]) & 0x3Fu);
      latin1 += cp < 0x100 ? static_cast<char>(cp) : '?';
      ++i;
    } else if ((c & 0xC0) != 0x80) {
      latin1 += '?';
    }
  }
  XChangeProperty(dpy, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
}

bool X11Driver::CreateWindow(HWND frame, int x, int y, int cx, int cy, const std::string& titleUtf8) {
  if (!Alive()) return false;
  int scale = 1;
  const Rect at = ClientGeometry(x, y, Extent(cx), Extent(cy), FrameExtents{}, scale);
  const int width = static_cast<int>(at.width), height = static_cast<int>(at.height);
  XSetWindowAttributes attrs{};
  // What a window manager adds beyond the picture (a tiling one widens it)
  // shows black, as columns beyond the picture do.
  attrs.background_pixel = BlackPixel(dpy, screen);
  attrs.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask;
  const Window window = XCreateWindow(dpy, RootWindow(dpy, screen), at.x, at.y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel | CWEventMask, &attrs);
  if (!window) return false;

  Atom protocols[] = {atoms.wmDeleteWindow};
  XSetWMProtocols(dpy, window, protocols, 1);
  WriteIdentity(window);
  WriteWmHints(window, false);
  SetFixedSize(window, static_cast<int>(at.x), static_cast<int>(at.y), width, height, SouthWestGravity);
  const long motif[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncMove | kMwmFuncClose,
                         kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu, 0, 0};
  XChangeProperty(dpy, window, atoms.motifHints, atoms.motifHints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
  XChangeProperty(dpy, window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms.netWmWindowTypeNormal), 1);
  WriteTitle(window, titleUtf8);
  XFlush(dpy);

  XWindowRec rec;
  rec.window = window;
  rec.cx = width;
  rec.cy = height;
  rec.scale = scale;
  rec.asked = at;
  rec.placeX = x;
  rec.placeY = y;
  rec.placeCx = Extent(cx);
  rec.placeCy = Extent(cy);
  rec.title = titleUtf8;
  windows[frame] = rec;
  return true;
}

void X11Driver::DestroyWindow(HWND frame) {
  auto it = windows.find(frame);
  if (it == windows.end()) return;
  if (it->second.shown) XDestroyImage(it->second.shown);
  // Held back, it goes with the connection.
  if (!it->second.destroyed && CanSend()) {
    XDestroyWindow(dpy, it->second.window);
    XFlush(dpy);
  }
  windows.erase(it);
}

bool X11Driver::CanSend() {
  if (!Alive()) return false;
  if (!ServerStalled(dpy) && ConnectionWritable(dpy)) return true;
  behind = true;
  return false;
}

void X11Driver::MapAsShown(XWindowRec& w) {
  if (!w.mapped) {
    XUnmapWindow(dpy, w.window);
    return;
  }
  // Under an EWMH window manager the window asks to stay above the others
  // and on every workspace (as a state, and as the desktop "all" for the
  // managers that know only that); the manager removes both on unmap, so
  // they are asked again at every map.
  w.managed = EwmhManagerRuns();
  if (w.managed) {
    const Atom states[] = {atoms.netWmStateAbove, atoms.netWmStateSticky};
    XChangeProperty(dpy, w.window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 2);
    const long everyDesktop = 0xFFFFFFFF;
    XChangeProperty(dpy, w.window, atoms.netWmDesktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&everyDesktop), 1);
  }
  XMapWindow(dpy, w.window);
}

void X11Driver::CatchUp() {
  behind = false;
  for (auto& [frame, w] : windows) {
    if (w.destroyed) continue;
    if (w.titleBehind) {
      w.titleBehind = false;
      WriteTitle(w.window, w.title);
    }
    if (w.hintsBehind) {
      w.hintsBehind = false;
      WriteWmHints(w.window, w.urgent);
    }
    if (w.mapBehind) {
      w.mapBehind = false;
      MapAsShown(w);
    }
    if (w.pictureBehind) {
      w.pictureBehind = false;
      if (!w.held.pels.empty()) {
        const Surface held = std::move(w.held);
        Present(frame, held);
      } else if (w.shown) {
        Repaint(w, 0, 0, w.shown->width, w.shown->height);
      }
    }
    XFlush(dpy);
    if (w.placeBehind) {
      w.placeBehind = false;
      Place(frame, w.placeX, w.placeY, w.placeCx, w.placeCy);
    }
    if (w.activateBehind) {
      w.activateBehind = false;
      Activate(frame);
    }
    if (w.forwardBehind) {
      w.forwardBehind = false;
      BringForward(frame, w.forwardTime);
    }
    if (w.frameCheckBehind) CheckFrame(frame, w);
  }
}

void X11Driver::SetTitle(HWND frame, const std::string& titleUtf8) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || it->second.title == titleUtf8) return;
  XWindowRec& w = it->second;
  w.title = titleUtf8;
  if (w.destroyed) return;
  if (!CanSend()) {
    w.titleBehind = true;
    return;
  }
  w.titleBehind = false;
  WriteTitle(w.window, titleUtf8);
  XFlush(dpy);
}

void X11Driver::Place(HWND frame, int x, int y, int cx, int cy) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || it->second.destroyed) return;
  XWindowRec& w = it->second;
  w.placeX = x;
  w.placeY = y;
  w.placeCx = cx;
  w.placeCy = cy;
  w.placeBehind = false;
  if (!CanSend()) {
    w.placeBehind = true;
    return;
  }
  // The platform places the lower-left corner; X the upper-left one.
  const Rect at = ClientGeometry(x, y, Extent(cx), Extent(cy), w.extents, w.scale);
  // A work area the server did not tell in time is asked for again later.
  if (!CanSend()) {
    w.placeBehind = true;
    return;
  }
  w.asked = at;
  w.cx = static_cast<int>(at.width);
  w.cy = static_cast<int>(at.height);
  SetFixedSize(w.window, static_cast<int>(at.x), static_cast<int>(at.y), w.cx, w.cy, SouthWestGravity);
  XMoveResizeWindow(dpy, w.window, static_cast<int>(at.x), static_cast<int>(at.y), static_cast<unsigned>(w.cx),
                    static_cast<unsigned>(w.cy));
  XFlush(dpy);
}

void X11Driver::Show(HWND frame, bool visible) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || it->second.destroyed) return;
  XWindowRec& w = it->second;
  if (w.mapped == visible && !w.mapBehind) return;
  w.mapped = visible;
  if (!CanSend()) {
    w.mapBehind = true;
    return;
  }
  w.mapBehind = false;
  MapAsShown(w);
  XFlush(dpy);
}

bool X11Driver::Flash(HWND frame, bool on) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive()) return false;
  XWindowRec& w = it->second;
  if (w.urgent != on && !w.destroyed) {
    w.urgent = on;
    // A panel marks a window whose hint changes; one set before the window
    // is first shown would be there from the start. It goes at the map.
    if (!w.placedOnce) return true;
    if (!CanSend()) {
      w.hintsBehind = true;
      return true;
    }
    w.hintsBehind = false;
    WriteWmHints(w.window, on);
    // Some managers keep the attention state they derived from the hint.
    if (!on && w.mapped) ChangeState(w.window, 0, atoms.netWmStateDemandsAttention, None);
    XFlush(dpy);
  }
  return true;
}

bool X11Driver::ReadPlaced(Window window, Rect& client, Rect& frame) {
  // The tree's requests wait for their answers without a limit: they are
  // made only once the server has just answered one that has.
  if (!ServerAnswers(dpy)) return false;
  const Window root = RootWindow(dpy, screen);
  Window at = window;
  long x = 0, y = 0;
  // A reparenting manager nests the client a level or two deep.
  for (int depth = 0; depth < 8; ++depth) {
    XWindowAttributes a{};
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XGetWindowAttributes(dpy, at, &a)) return false;
    const Status listed = XQueryTree(dpy, at, &r, &parent, &children, &n);
    if (children) XFree(children);
    if (!listed) return false;
    if (at == window) client = Rect{0, 0, a.width, a.height};
    x += a.x + a.border_width;
    y += a.y + a.border_width;
    if (parent == root) {
      frame = Rect{a.x, a.y, a.width + 2L * a.border_width, a.height + 2L * a.border_width};
      client.x = x;
      client.y = y;
      // The manager's own account of its frame, where it gives one: the
      // window it draws may be larger (invisible borders, shadows).
      const auto e = ReadCardinals(dpy, window, atoms.netFrameExtents, XA_CARDINAL, 4);
      const long limit = std::max(DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
      if (e && std::all_of(e->begin(), e->begin() + 4, [&](long v) { return v >= 0 && v <= limit; }))
        frame = Rect{client.x - (*e)[0], client.y - (*e)[2], client.width + (*e)[0] + (*e)[1],
                     client.height + (*e)[2] + (*e)[3]};
      return true;
    }
    at = parent;
  }
  return false;
}

void X11Driver::FirstMapped(HWND frame, XWindowRec& w) {
  w.placedOnce = true;
  if (w.urgent) {
    if (CanSend())
      WriteWmHints(w.window, true);
    else
      w.hintsBehind = true;
  }
  w.frameCheck = FrameCheck::kScaleAndPlace;
  CheckFrame(frame, w);
}

void X11Driver::Configured(HWND frame, XWindowRec& w, unsigned long serial) {
  // Events older than the request asked no question of it.
  if (w.frameCheck != FrameCheck::kPlaceWhenConfigured || serial < w.frameCheckAfter) return;
  w.frameCheck = FrameCheck::kPlace;
  CheckFrame(frame, w);
}

void X11Driver::CheckFrame(HWND frame, XWindowRec& w) {
  // Tried again once the server can take it (a large picture may fill the
  // socket); a window the server cannot tell of is left as it is.
  auto later = [&] {
    w.frameCheckBehind = !CanSend();
    if (!w.frameCheckBehind) w.frameCheck = FrameCheck::kNone;
  };
  Rect client, placed;
  if (!CanSend() || !ReadPlaced(w.window, client, placed)) return later();
  int scale = w.scale;
  Rect area;
  if (w.frameCheck == FrameCheck::kScaleAndPlace) {
    // A frame whose decorations or distances do not fit at this scale gets
    // a smaller one, asked for as any place is; where that lands is checked
    // at the ConfigureNotify that answers it.
    area = MonitorWorkArea(ReadLayout());
    scale = ScaleThatFits(wantedScale, area, w.placeX, w.placeY, Extent(w.placeCx), Extent(w.placeCy),
                          ExtentsAround(client, placed));
  }
  if (!CanSend()) return later();
  w.frameCheckBehind = false;
  if (w.frameCheck == FrameCheck::kScaleAndPlace) w.extents = ExtentsAround(client, placed);
  const int oldScale = w.scale;
  Rect request;
  if (scale != oldScale) {
    w.scale = scale;
    request = ClientRect(area, w.placeX, w.placeY, Extent(w.placeCx), Extent(w.placeCy), scale);
    w.frameCheck = FrameCheck::kPlaceWhenConfigured;
  } else {
    // Once only, so that where the user moves it later stays: a manager
    // that ignores the gravity (i3 puts its title bar's height below the
    // asked place) is asked to move it by the difference.
    w.frameCheck = FrameCheck::kNone;
    request = CorrectedRequest(w.asked, client, placed);
    if (request == w.asked) return;
  }
  w.asked = request;
  w.cx = static_cast<int>(request.width);
  w.cy = static_cast<int>(request.height);
  SetFixedSize(w.window, static_cast<int>(request.x), static_cast<int>(request.y), w.cx, w.cy, SouthWestGravity);
  w.frameCheckAfter = NextRequest(dpy);
  XMoveResizeWindow(dpy, w.window, static_cast<int>(request.x), static_cast<int>(request.y),
                    static_cast<unsigned>(w.cx), static_cast<unsigned>(w.cy));
  if (scale != oldScale) Rescaled(frame, w, oldScale);
  XFlush(dpy);
}

void X11Driver::Rescaled(HWND frame, XWindowRec& w, int oldScale) {
  // The picture shown again at the new scale, at once.
  if (!w.shown || w.shown->width % oldScale != 0 || w.shown->height % oldScale != 0) return;
  Surface again;
  again.cx = w.shown->width / oldScale;
  again.cy = w.shown->height / oldScale;
  again.pels = w.presented;
  if (again.pels.size() == static_cast<std::size_t>(again.cx) * static_cast<std::size_t>(again.cy))
    Present(frame, again);
}

void X11Driver::Raise(HWND frame) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || it->second.destroyed) return;
  // Raised every tick: when nothing covers it there is nothing to send, a
  // window manager keeps it above the others itself, and a raise held back
  // is the next tick's.
  if (it->second.managed || (it->second.mapped && it->second.unobscured)) return;
  if (!CanSend()) return;
  XRaiseWindow(dpy, it->second.window);
  XFlush(dpy);
}

void X11Driver::Activate(HWND frame) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || it->second.destroyed || !it->second.mapped) return;
  // A window manager's own rule for new windows decides the focus; without
  // one nobody else would give it.
  if (it->second.managed) return;
  if (!CanSend()) {
    it->second.activateBehind = true;
    return;
  }
  XSetInputFocus(dpy, it->second.window, RevertToParent, CurrentTime);
  XFlush(dpy);
}

void X11Driver::BringForward(HWND frame, unsigned long userTime) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || it->second.destroyed || !it->second.mapped) return;
  XWindowRec& w = it->second;
  // Without a window manager the core's show, raise and focus were all.
  if (!w.managed) return;
  w.forwardBehind = false;
  if (!CanSend()) {
    w.forwardBehind = true;
    w.forwardTime = userTime;
    return;
  }
  const Window root = RootWindow(dpy, screen);
  const auto active = ReadCardinals(dpy, root, atoms.netActiveWindow, XA_WINDOW);
  if (!CanSend()) {
    w.forwardBehind = true;
    w.forwardTime = userTime;
    return;
  }
  // Mapping is how a client takes an iconified window back (the manager
  // unmapped it); on a window that is mapped it does nothing.
  XMapWindow(dpy, w.window);
  // Asked as a task bar asks (source 2: the user's action), which a manager
  // grants past its rule for new windows. A time of 0 goes as CurrentTime:
  // the last time this connection saw would be older than the focused
  // window's last input, and a manager that prevents focus stealing refuses
  // such a request.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w.window;
  ev.xclient.message_type = atoms.netActiveWindow;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;
  ev.xclient.data.l[1] = static_cast<long>(userTime);
  ev.xclient.data.l[2] = active ? (*active)[0] : 0;
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy);
}

}  // namespace kalorvik::pm::x11
