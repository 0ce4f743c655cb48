// Events of the frames: close requests, exposure, visibility, the
// connection's loss.
#include "x11_driver.h"
#include "x11_properties.h"

namespace kalorvik::pm::x11 {

int X11Driver::EventFd() const {
  return Alive() ? ConnectionNumber(dpy) : -1;
}

void X11Driver::HandleEvent(const XEvent& ev) {
  if (HandleTrayEvent(ev)) return;
  for (auto& [frame, w] : windows) {
    if (w.window != ev.xany.window) continue;
    switch (ev.type) {
      case Expose:
        Repaint(w, ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
        break;
      case ClientMessage:
        if (ev.xclient.message_type == atoms.wmProtocols && ev.xclient.format == 32 &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atoms.wmDeleteWindow)
          pendingCloses.push_back(frame);
        break;
      case MapNotify:
        w.mapped = true;
        if (!w.placedOnce) FirstMapped(frame, w);
        break;
      case ConfigureNotify:
        Configured(frame, w, ev.xconfigure.serial);
        break;
      case DestroyNotify:
        // Another client's doing (ours is forgotten before it goes): ends
        // the program as the window manager's close does.
        if (ev.xdestroywindow.window == w.window && !w.destroyed) {
          w.destroyed = true;
          pendingCloses.push_back(frame);
        }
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
    if (behind && CanSend()) CatchUp();
    TendTrayIcon();
    // Reads what the socket holds without waiting, and flushes only while
    // the socket has room: a flush could wait on a server that stopped
    // reading. Xlib's flush also reads what has come meanwhile; those
    // events are handled here, since the loop's poll would not see them.
    for (;;) {
      while (Alive() && XEventsQueued(dpy, QueuedAfterReading) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        HandleEvent(ev);
      }
      if (!Alive() || !ConnectionWritable(dpy)) break;
      XFlush(dpy);
      if (!Alive() || XEventsQueued(dpy, QueuedAlready) == 0) break;
    }
  }
  for (HWND frame : pendingCloses) sink.CloseRequested(frame);
  pendingCloses.clear();
  if (forwardAsked && Alive()) {
    forwardAsked = false;
    sink.ForwardAsked(forwardAskedAt);
  }
  if (!Alive()) sink.DisplayLost();
}

}  // namespace kalorvik::pm::x11
