// Events of the frames: close requests, exposure, visibility, the
// connection's loss.
#include "x11_driver.h"

namespace kalorvik::pm::x11 {

int X11Driver::EventFd() const { return Alive() ? ConnectionNumber(dpy) : -1; }

void X11Driver::HandleEvent(const XEvent& ev) {
  for (auto& [frame, w] : windows) {
    if (w.window != ev.xany.window) continue;
    switch (ev.type) {
      case Expose:
        Repaint(w, ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
        break;
      case ClientMessage:
        if (ev.xclient.message_type == atoms.wmProtocols &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atoms.wmDeleteWindow)
          pendingCloses.push_back(frame);
        break;
      case MapNotify:
        w.mapped = true;
        break;
      case UnmapNotify:
        w.mapped = false;
        w.unobscured = false;
        break;
      case VisibilityNotify:
        w.unobscured = ev.xvisibility.state == VisibilityUnobscured;
        break;
      default:
        break;
    }
    return;
  }
}

void X11Driver::PumpEvents(DriverSink& sink) {
  if (Alive()) {
    XFlush(dpy);
    // XPending reads what the socket holds without blocking.
    while (Alive() && XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      HandleEvent(ev);
    }
  }
  for (HWND frame : pendingCloses) sink.CloseRequested(frame);
  pendingCloses.clear();
  if (!Alive()) sink.DisplayLost();
}

}  // namespace kalorvik::pm::x11
