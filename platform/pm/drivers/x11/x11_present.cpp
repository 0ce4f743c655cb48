// Presenting pixels: kept as an XImage per window, put on the screen now
// and again on every Expose, so the picture never blanks between ticks.
#include <cstdlib>

#include "x11_driver.h"

namespace pm::x11 {
namespace {

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// An 8-bit channel placed under its mask, whatever the mask's width.
unsigned long Channel(unsigned v, unsigned long mask) {
  const int shift = Shift(mask);
  int bits = 0;
  for (unsigned long m = mask >> shift; m & 1; m >>= 1) ++bits;
  const unsigned long scaled = bits >= 8 ? (static_cast<unsigned long>(v) << (bits - 8)) : (v >> (8 - bits));
  return (scaled << shift) & mask;
}

}  // namespace

void X11Driver::Repaint(XWindowRec& w, int x, int y, int width, int height) {
  if (!w.shown || !Alive()) return;
  if (x >= w.shown->width || y >= w.shown->height) return;
  if (x + width > w.shown->width) width = w.shown->width - x;
  if (y + height > w.shown->height) height = w.shown->height - y;
  if (width <= 0 || height <= 0) return;
  XPutImage(dpy, w.window, gc, w.shown, x, y, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void X11Driver::Present(HWND frame, const Surface& pels) {
  auto it = windows.find(frame);
  if (it == windows.end() || !Alive() || pels.cx <= 0 || pels.cy <= 0) return;
  XWindowRec& w = it->second;
  Visual* visual = DefaultVisual(dpy, screen);
  const int depth = DefaultDepth(dpy, screen);
  if (w.shown && (w.shown->width != pels.cx || w.shown->height != pels.cy)) {
    XDestroyImage(w.shown);
    w.shown = nullptr;
  }
  if (!w.shown) {
    w.shown = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                           static_cast<unsigned>(pels.cx), static_cast<unsigned>(pels.cy), 32, 0);
    if (!w.shown) return;
    w.shown->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(w.shown->bytes_per_line), pels.cy));
    if (!w.shown->data) {
      XDestroyImage(w.shown);
      w.shown = nullptr;
      return;
    }
  }
  const unsigned long rm = visual->red_mask, gm = visual->green_mask, bm = visual->blue_mask;
  for (int row = 0; row < pels.cy; ++row) {
    const int y = pels.cy - 1 - row;  // X counts rows from the top
    for (int x = 0; x < pels.cx; ++x) {
      const std::uint32_t p = pels.At(x, y);
      XPutPixel(w.shown, x, row, Channel((p >> 16) & 0xFF, rm) | Channel((p >> 8) & 0xFF, gm) | Channel(p & 0xFF, bm));
    }
  }
  Repaint(w, 0, 0, pels.cx, pels.cy);
  XFlush(dpy);
}

}  // namespace pm::x11
