// Events from the compositor, read without ever blocking: what the socket
// holds now is read and dispatched, closed layer surfaces are made again
// (see the layer surface), and a broken connection is reported as the
// display's loss.
#include <poll.h>

#include "wayland_driver.h"

namespace kalorvik::pm::wl {

void WaylandDriver::PumpEvents(DriverSink& sink) {
  if (Alive()) {
    while (Alive() && wl_display_prepare_read(dpy) != 0)
      if (wl_display_dispatch_pending(dpy) < 0) lost = true;
    if (Alive()) {
      Flush();
      pollfd in{wl_display_get_fd(dpy), POLLIN, 0};
      if (poll(&in, 1, 0) == 1 && (in.revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(dpy) < 0) lost = true;
      } else {
        wl_display_cancel_read(dpy);
      }
    }
    if (Alive() && wl_display_dispatch_pending(dpy) < 0) lost = true;
    DispatchDecor();
  }
  if (Alive()) {
    RemakeClosed();
    // A title or picture held back while the socket was full goes now.
    for (auto& [frame, w] : windows) {
      SendTitle(*w);
      Draw(*w);
    }
    Flush();
  }
  for (HWND frame : pendingCloses) sink.CloseRequested(frame);
  pendingCloses.clear();
  if (!Alive()) sink.DisplayLost();
}

}  // namespace kalorvik::pm::wl
