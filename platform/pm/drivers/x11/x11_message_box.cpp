// The message box: a modal top-level window with the caption as its title,
// the text drawn with a core font that covers Cyrillic, an icon for the
// critical-error style and an OK button. Enter, Escape, a click on OK or
// the window manager's close dismisses it.
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "window_services.h"
#include "x11_driver.h"
#include "x11_properties.h"

namespace kalorvik::pm::x11 {
namespace {

// Unicode-encoded core fonts first (misc-fixed has Cyrillic); "fixed" is
// the one font every server has.
const char* const kFonts[] = {
    "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1",
    "-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1",
    "-*-*-medium-r-normal--*-120-*-*-*-*-iso10646-1",
    "-*-*-*-*-*--*-*-*-*-*-*-iso10646-1",
    "fixed",
};

constexpr int kPad = 14, kIcon = 32, kButtonW = 72, kButtonH = 26;

std::vector<std::u32string> Lines(const std::string& utf8) {
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int len = 1;
    if (c >= 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      len = 2;
    }
    for (int k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp == U'\r') continue;
    if (cp == U'\n') {
      lines.emplace_back();
      continue;
    }
    lines.back() += cp;
  }
  return lines;
}

std::vector<XChar2b> Glyphs(const std::u32string& line, bool unicodeFont) {
  std::vector<XChar2b> out;
  for (char32_t cp : line) {
    if (cp > 0xFFFF || (!unicodeFont && cp > 0xFF)) cp = U'?';
    out.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp & 0xFF)});
  }
  return out;
}

struct Box {
  X11Driver& d;
  Window window = 0;
  XFontStruct* font = nullptr;
  bool unicodeFont = false;
  std::vector<std::vector<XChar2b>> lines;
  bool icon = false;
  int width = 0, height = 0, lineHeight = 0;
  int bx = 0, by = 0;  // OK button

  void Layout() {
    lineHeight = font->ascent + font->descent + 2;
    int textWidth = 0;
    for (auto& l : lines) textWidth = std::max(textWidth, XTextWidth16(font, l.data(), static_cast<int>(l.size())));
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    const int left = kPad + (icon ? kIcon + kPad : 0);
    width = std::max(left + textWidth + kPad, kButtonW + 2 * kPad);
    width = std::max(width, 220);
    const int body = std::max(textHeight, icon ? kIcon : 0);
    height = kPad + body + kPad + kButtonH + kPad;
    bx = (width - kButtonW) / 2;
    by = height - kPad - kButtonH;
    // The font's metrics are the server's word: the box stays a size X can
    // have.
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
  }

  void Draw() {
    Display* dpy = d.dpy;
    GC gc = d.gc;
    const int scr = d.screen;
    XSetFont(dpy, gc, font->fid);
    XSetForeground(dpy, gc, WhitePixel(dpy, scr));
    XFillRectangle(dpy, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    int left = kPad;
    if (icon) {
      XColor red{};
      red.red = 0xD000;
      red.pixel = BlackPixel(dpy, scr);
      red.flags = DoRed | DoGreen | DoBlue;
      XAllocColor(dpy, DefaultColormap(dpy, scr), &red);
      XSetForeground(dpy, gc, red.pixel);
      XFillArc(dpy, window, gc, kPad, kPad, kIcon, kIcon, 0, 360 * 64);
      XSetForeground(dpy, gc, WhitePixel(dpy, scr));
      XSetLineAttributes(dpy, gc, 3, LineSolid, CapRound, JoinRound);
      XDrawLine(dpy, window, gc, kPad + 10, kPad + 10, kPad + kIcon - 10, kPad + kIcon - 10);
      XDrawLine(dpy, window, gc, kPad + kIcon - 10, kPad + 10, kPad + 10, kPad + kIcon - 10);
      XSetLineAttributes(dpy, gc, 0, LineSolid, CapButt, JoinMiter);
      left += kIcon + kPad;
    }
    XSetForeground(dpy, gc, BlackPixel(dpy, scr));
    int y = kPad + font->ascent;
    for (auto& l : lines) {
      XDrawString16(dpy, window, gc, left, y, l.data(), static_cast<int>(l.size()));
      y += lineHeight;
    }
    XDrawRectangle(dpy, window, gc, bx, by, kButtonW, kButtonH);
    XDrawRectangle(dpy, window, gc, bx + 2, by + 2, kButtonW - 4, kButtonH - 4);
    static const XChar2b ok[] = {{0, 'O'}, {0, 'K'}};
    const int okWidth = XTextWidth16(font, ok, 2);
    XDrawString16(dpy, window, gc, bx + (kButtonW - okWidth) / 2, by + (kButtonH + font->ascent - font->descent) / 2,
                  ok, 2);
    if (ConnectionWritable(dpy)) XFlush(dpy);
  }
};

}  // namespace

ULONG X11Driver::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, ULONG style, ModalWait& wait) {
  if (!Alive()) return MBID_ERROR;
  // Loading a font waits for the server: one that does not answer now
  // gets the text on standard error, as without a screen.
  if (!ServerAnswers(dpy)) return MessageBoxOnStderr(captionUtf8, textUtf8);
  Box box{*this, 0, nullptr, false, {}, false, 0, 0, 0, 0, 0};
  for (const char* name : kFonts) {
    if ((box.font = XLoadQueryFont(dpy, name))) {
      box.unicodeFont = std::string(name).find("iso10646") != std::string::npos;
      break;
    }
  }
  if (!box.font) return MBID_ERROR;
  for (auto& l : Lines(textUtf8)) box.lines.push_back(Glyphs(l, box.unicodeFont));
  box.icon = (style & 0x00F0) == MB_ICONHAND;
  box.Layout();

  const int x = (DisplayWidth(dpy, screen) - box.width) / 2;
  const int y = (DisplayHeight(dpy, screen) - box.height) / 2;
  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(dpy, screen);
  attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  box.window = XCreateWindow(dpy, RootWindow(dpy, screen), x, y, static_cast<unsigned>(box.width),
                             static_cast<unsigned>(box.height), 1, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWEventMask, &attrs);
  Atom protocols[] = {atoms.wmDeleteWindow};
  XSetWMProtocols(dpy, box.window, protocols, 1);
  SetFixedSize(box.window, x, y, box.width, box.height, CenterGravity);
  WriteTitle(box.window, captionUtf8);
  XChangeProperty(dpy, box.window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms.netWmWindowTypeDialog), 1);
  Atom states[] = {atoms.netWmStateModal, atoms.netWmStateAbove};
  XChangeProperty(dpy, box.window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), 2);
  XMapRaised(dpy, box.window);
  XFlush(dpy);

  ULONG result = MBID_ERROR;
  bool done = false, pressed = false;
  while (!done && Alive()) {
    while (!done && Alive() && XEventsQueued(dpy, QueuedAfterReading) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.xany.window != box.window) {
        HandleEvent(ev);  // the frames keep their picture meanwhile
        continue;
      }
      switch (ev.type) {
        case MapNotify:
          XSetInputFocus(dpy, box.window, RevertToParent, CurrentTime);
          break;
        case Expose:
          if (ev.xexpose.count == 0) box.Draw();
          break;
        case KeyPress: {
          const KeySym sym = XLookupKeysym(&ev.xkey, 0);
          if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape) done = true;
          break;
        }
        case ButtonPress:
          pressed = ev.xbutton.button == Button1;
          break;
        case ButtonRelease:
          if (pressed && ev.xbutton.x >= box.bx && ev.xbutton.x < box.bx + kButtonW && ev.xbutton.y >= box.by &&
              ev.xbutton.y < box.by + kButtonH)
            done = true;
          pressed = false;
          break;
        case ClientMessage:
          if (ev.xclient.message_type == atoms.wmProtocols && ev.xclient.format == 32 &&
              static_cast<Atom>(ev.xclient.data.l[0]) == atoms.wmDeleteWindow)
            done = true;
          break;
        case DestroyNotify:  // by another client
          done = true;
          box.window = 0;
          break;
        default:
          break;
      }
      if (done) result = MBID_OK;
    }
    if (done || !Alive()) break;
    // What handling drew goes out while the socket has room; events Xlib
    // read as it flushed are handled before waiting, which would miss them.
    if (ConnectionWritable(dpy)) XFlush(dpy);
    if (XEventsQueued(dpy, QueuedAlready) > 0) continue;
    // A close signal ends the box; the loop will see it and close.
    if (!wait.WaitUnlessStopped(ConnectionNumber(dpy))) {
      result = MBID_OK;
      break;
    }
  }
  if (Alive()) {
    // Into Xlib's buffer; out now only when the socket has room.
    if (box.window) XDestroyWindow(dpy, box.window);
    XFreeFont(dpy, box.font);
    if (ConnectionWritable(dpy)) XFlush(dpy);
  }
  return result;
}

}  // namespace kalorvik::pm::x11
