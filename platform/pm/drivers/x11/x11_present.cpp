// Presenting pixels: kept as an XImage per window, put on the screen now
// and again on every Expose, so the picture never blanks between ticks. A
// present of the pixels the window already shows sends nothing.
#include <cerrno>
#include <cstdlib>

#include "crt.h"
#include "x11_driver.h"

namespace kalorvik::pm::x11 {

void X11Driver::Repaint(XWindowRec& w, int x, int y, int width, int height) {
  if (!w.shown || !Alive() || w.destroyed) return;
  if (x < 0 || y < 0 || x >= w.shown->width || y >= w.shown->height) return;
  if (x + width > w.shown->width) width = w.shown->width - x;
  if (y + height > w.shown->height) height = w.shown->height - y;
  if (width <= 0 || height <= 0) return;
  // The whole picture goes once the server can take it again.
  if (!CanSend()) {
    w.pictureBehind = true;
    return;
  }
  XPutImage(dpy, w.window, gc, w.shown, x, y, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void X11Driver::Present(HWND frame, const Surface& pels) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || it->second.destroyed || pels.cx <= 0 || pels.cy <= 0) return;
  XWindowRec& w = it->second;
  // Converting may ask the server for colour cells: all of it waits.
  if (!CanSend()) {
    w.held = pels;
    w.pictureBehind = true;
    return;
  }
  w.held = Surface{};
  // Each of the platform's pixels as scale x scale device pixels.
  const int width = pels.cx * w.scale, height = pels.cy * w.scale;
  if (w.shown && w.shown->width == width && w.shown->height == height && w.presented == pels.pels) return;
  w.pictureBehind = false;
  if (w.shown && (w.shown->width != width || w.shown->height != height)) {
    XDestroyImage(w.shown);
    w.shown = nullptr;
  }
  if (!w.shown && layout.kind != PixelLayout::Kind::kNone) {
    w.shown = XCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(DefaultDepth(dpy, screen)), ZPixmap,
                           0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (w.shown) {
      w.shown->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(w.shown->bytes_per_line), height));
      if (!w.shown->data) {
        XDestroyImage(w.shown);
        w.shown = nullptr;
      }
    } else {
      CrtMessage("cannot draw the picture on this X screen (no image of its depth); the window stays blank");
      layout.kind = PixelLayout::Kind::kNone;
    }
  }
  if (!w.shown) return;
  if (!Convert(pels, w.shown, w.scale)) {
    XDestroyImage(w.shown);
    w.shown = nullptr;
    return;
  }
  w.presented = pels.pels;
  Repaint(w, 0, 0, width, height);
  if (!w.pictureBehind) XFlush(dpy);
}

}  // namespace kalorvik::pm::x11
