// The tray icon on an X system tray: a small window docked with whichever
// client owns this screen's _NET_SYSTEM_TRAY_S selection, embedded by it
// (XEmbed), showing the tray picture at the size the tray gives it. The
// manager's end and a new manager's MANAGER message are followed; nothing
// here waits on the server beyond the time-limited owner query.
#include <algorithm>
#include <cstdlib>

#include "crt.h"
#include "x11_driver.h"
#include "x11_properties.h"

namespace kalorvik::pm::x11 {
namespace {

constexpr long kSystemTrayRequestDock = 0;
constexpr long kXembedVersion = 0, kXembedMapped = 1;
// The size asked for before the tray says its own.
constexpr int kInitialSide = 22;
// A tray icon past this is a tray's mistake: the picture is drawn this big,
// centred, and the rest shows the tray's background.
constexpr int kMaxDrawnSide = 256;
// Sizes a window can have; anything else in an event is not believed.
constexpr int kMaxWindowSide = 32767;
// A manager that destroys the icon gets it again this often, then no more
// until another manager comes.
constexpr int kMaxDocks = 3;

// The size the icon asks of a tray that sizes it by request (trayer):
// square, as its side across the panel.
void AskSize(Display* dpy, Window icon, int side) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = PMinSize | PBaseSize;
  hints->min_width = hints->min_height = hints->base_width = hints->base_height = side;
  XSetWMNormalHints(dpy, icon, hints);
  XFree(hints);
}

}  // namespace

bool X11Driver::ShowTrayIcon(const tray::TrayContent& content) {
  if (!Alive()) return false;
  if (!tray.wanted) {
    tray.wanted = true;
    tray.lookBehind = true;
  }
  if (!(tray.content == content)) {
    tray.content = content;
    tray.paintBehind = true;
  }
  TendTrayIcon();
  return true;
}

void X11Driver::WithdrawTrayIcon() {
  tray.wanted = false;
  tray.lookBehind = tray.dockBehind = tray.paintBehind = false;
  if (tray.icon) tray.doomed = tray.icon;
  tray.icon = None;
  tray.embedded = false;
  tray.manager = None;
  if (tray.shown) XDestroyImage(tray.shown);
  tray.shown = nullptr;
  TendTrayIcon();
}

void X11Driver::TendTrayIcon() {
  if (!Alive() || !(tray.doomed || tray.lookBehind || tray.dockBehind || tray.paintBehind)) return;
  if (!CanSend()) return;
  TrayIconRec& t = tray;
  if (t.doomed) {
    // Its manager sees it go and takes it out of the tray.
    XDestroyWindow(dpy, t.doomed);
    t.doomed = None;
  }
  if (!t.wanted) {
    XFlush(dpy);
    return;
  }
  const Window root = RootWindow(dpy, screen);
  if (t.lookBehind) {
    // MANAGER comes to the root: asked before the owner is, so that a
    // manager starting in between is not missed.
    XSelectInput(dpy, root, StructureNotifyMask);
    const std::optional<Window> owner = ReadSelectionOwner(dpy, atoms.netSystemTray);
    if (!owner) return;  // asked again once the server answers
    t.lookBehind = false;
    if (*owner != t.manager) {
      if (t.icon) t.doomed = t.icon;
      t.icon = None;
      t.embedded = false;
      t.manager = *owner;
      t.docks = 0;
      t.managerSince = NextRequest(dpy);
      if (t.manager) XSelectInput(dpy, t.manager, StructureNotifyMask);
      if (t.doomed) XDestroyWindow(dpy, t.doomed);
      t.doomed = None;
    }
    if (t.manager && !t.icon) t.dockBehind = true;
  }
  if (t.dockBehind && t.manager && !t.icon) {
    t.dockBehind = false;
    if (t.docks >= kMaxDocks) {
      if (!t.complained)
        CrtMessage("the system tray keeps removing the tray icon; it comes back when a tray starts again");
      t.complained = true;
    } else {
      ++t.docks;
      XSetWindowAttributes attrs{};
      attrs.background_pixmap = ParentRelative;
      attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask;
      t.icon = XCreateWindow(dpy, root, 0, 0, kInitialSide, kInitialSide, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixmap | CWEventMask, &attrs);
      t.width = t.height = kInitialSide;
      AskSize(dpy, t.icon, kInitialSide);
      t.embedded = false;
      t.paintBehind = true;
      // The embedder maps it; it is never mapped on the root by us.
      const long info[2] = {kXembedVersion, kXembedMapped};
      XChangeProperty(dpy, t.icon, atoms.xembedInfo, atoms.xembedInfo, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(info), 2);
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = t.manager;
      ev.xclient.message_type = atoms.netSystemTrayOpcode;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = CurrentTime;
      ev.xclient.data.l[1] = kSystemTrayRequestDock;
      ev.xclient.data.l[2] = static_cast<long>(t.icon);
      XSendEvent(dpy, t.manager, False, NoEventMask, &ev);
    }
  }
  if (t.paintBehind && t.icon) {
    t.paintBehind = false;
    const int width = std::min(t.width, kMaxDrawnSide), height = std::min(t.height, kMaxDrawnSide);
    if (!t.shown || t.shown->width != width || t.shown->height != height || !(t.painted == t.content)) {
      if (t.shown && (t.shown->width != width || t.shown->height != height)) {
        XDestroyImage(t.shown);
        t.shown = nullptr;
      }
      if (!t.shown && layout.kind != PixelLayout::Kind::kNone) {
        t.shown = XCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(DefaultDepth(dpy, screen)),
                               ZPixmap, 0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (t.shown) {
          t.shown->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(t.shown->bytes_per_line), height));
          if (!t.shown->data) {
            XDestroyImage(t.shown);
            t.shown = nullptr;
          }
        }
      }
      // The picture's rows run top-down, a surface's bottom-up.
      const std::vector<std::uint32_t> picture = tray::DrawTrayPicture(t.content, width, height);
      Surface pels;
      pels.Resize(width, height);
      for (int y = 0; y < height && !picture.empty(); ++y)
        for (int x = 0; x < width; ++x)
          pels.At(x, height - 1 - y) = picture[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
      if (t.shown && !Convert(pels, t.shown, 1)) {
        XDestroyImage(t.shown);
        t.shown = nullptr;
      }
      t.painted = t.content;
    }
    if (t.shown)
      XPutImage(dpy, t.icon, gc, t.shown, 0, 0, (t.width - width) / 2, (t.height - height) / 2,
                static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  XFlush(dpy);
}

bool X11Driver::HandleTrayEvent(const XEvent& ev) {
  TrayIconRec& t = tray;
  const Window window = ev.xany.window;
  if (window == RootWindow(dpy, screen)) {
    // A tray manager has started: the selection's owner is asked again.
    if (ev.type != ClientMessage || ev.xclient.message_type != atoms.manager || ev.xclient.format != 32 ||
        static_cast<Atom>(ev.xclient.data.l[1]) != atoms.netSystemTray)
      return false;
    t.lookBehind = t.wanted;
    TendTrayIcon();
    return true;
  }
  if (t.manager && window == t.manager && ev.type == DestroyNotify && ev.xdestroywindow.window == t.manager &&
      ev.xany.serial >= t.managerSince) {
    // The tray has gone; our window goes with it or is left on the root.
    if (t.icon) t.doomed = t.icon;
    t.icon = None;
    t.embedded = false;
    t.manager = None;
    t.lookBehind = t.wanted;
    TendTrayIcon();
    return true;
  }
  if (!t.icon || window != t.icon) return false;
  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count != 0) break;  // the last of a series repaints it all
      t.paintBehind = true;
      TendTrayIcon();
      break;
    case ConfigureNotify: {
      const int width = ev.xconfigure.width, height = ev.xconfigure.height;
      if (width < 1 || height < 1 || width > kMaxWindowSide || height > kMaxWindowSide) break;
      if (width == t.width && height == t.height) break;
      t.width = width;
      t.height = height;
      t.paintBehind = true;
      // A sliver of the panel's height (a tray that gives what was asked
      // across and its own height along): asked to be square instead.
      if (width != height && CanSend()) AskSize(dpy, t.icon, std::min(std::max(width, height), kMaxDrawnSide));
      TendTrayIcon();
      break;
    }
    case ReparentNotify:
      // Back on the root (a manager leaving it there as it ends): never
      // shown there; whoever owns the tray now gets a new one.
      t.embedded = ev.xreparent.parent != RootWindow(dpy, screen);
      if (!t.embedded) {
        t.doomed = t.icon;
        t.icon = None;
        t.lookBehind = t.wanted;
        TendTrayIcon();
      }
      break;
    case DestroyNotify:
      if (ev.xdestroywindow.window != t.icon) break;
      // The manager destroyed it: docked again, a few times.
      t.icon = None;
      t.embedded = false;
      t.dockBehind = t.wanted;
      TendTrayIcon();
      break;
    case ButtonPress:
      if (ev.xbutton.button != Button1) break;
      // The core shows the frame and keeps its record of it.
      forwardAsked = true;
      forwardAskedAt = ev.xbutton.time;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace kalorvik::pm::x11
