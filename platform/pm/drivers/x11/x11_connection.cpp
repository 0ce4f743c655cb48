// Opening the X connection; errors and the loss of the server.
#include <X11/XKBlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "x11_driver.h"
#include "x11_properties.h"

namespace kalorvik::pm::x11 {
namespace {

std::set<Display*> lostDisplays;

int OnError(Display*, XErrorEvent*) {
  // A request on a window that went away meanwhile, for instance: the
  // program goes on.
  return 0;
}

int OnIoError(Display* dpy) {
  lostDisplays.insert(dpy);
  return 0;
}

void OnIoErrorExit(Display* dpy, void*) {
  // Xlib would exit the process here; the message loop ends it instead.
  lostDisplays.insert(dpy);
}

}  // namespace

bool ConnectionLost(Display* dpy) { return lostDisplays.count(dpy) != 0; }

X11Driver::X11Driver(Display* display) : dpy(display), screen(DefaultScreen(display)) {
  Atom* slots[] = {&atoms.wmProtocols, &atoms.wmDeleteWindow, &atoms.netWmName, &atoms.utf8String,
                   &atoms.motifHints, &atoms.netWmWindowType, &atoms.netWmWindowTypeNormal,
                   &atoms.netWmWindowTypeDialog, &atoms.netWmState, &atoms.netWmStateModal,
                   &atoms.netWmStateAbove, &atoms.netActiveWindow, &atoms.netWmPid, &atoms.netWmIcon,
                   &atoms.netWorkarea, &atoms.netCurrentDesktop, &atoms.netNumberOfDesktops,
                   &atoms.netSupportingWmCheck, &atoms.netWmStateSticky, &atoms.netWmStateDemandsAttention,
                   &atoms.netWmStrut, &atoms.netWmStrutPartial, &atoms.netWmDesktop};
  char* names[] = {const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW"),
                   const_cast<char*>("_NET_WM_NAME"), const_cast<char*>("UTF8_STRING"),
                   const_cast<char*>("_MOTIF_WM_HINTS"), const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                   const_cast<char*>("_NET_WM_WINDOW_TYPE_NORMAL"),
                   const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"), const_cast<char*>("_NET_WM_STATE"),
                   const_cast<char*>("_NET_WM_STATE_MODAL"), const_cast<char*>("_NET_WM_STATE_ABOVE"),
                   const_cast<char*>("_NET_ACTIVE_WINDOW"), const_cast<char*>("_NET_WM_PID"),
                   const_cast<char*>("_NET_WM_ICON"), const_cast<char*>("_NET_WORKAREA"),
                   const_cast<char*>("_NET_CURRENT_DESKTOP"), const_cast<char*>("_NET_NUMBER_OF_DESKTOPS"),
                   const_cast<char*>("_NET_SUPPORTING_WM_CHECK"), const_cast<char*>("_NET_WM_STATE_STICKY"),
                   const_cast<char*>("_NET_WM_STATE_DEMANDS_ATTENTION"), const_cast<char*>("_NET_WM_STRUT"),
                   const_cast<char*>("_NET_WM_STRUT_PARTIAL"), const_cast<char*>("_NET_WM_DESKTOP")};
  constexpr int n = sizeof names / sizeof names[0];
  Atom values[n];
  XInternAtoms(dpy, names, n, False, values);
  for (int i = 0; i < n; ++i) *slots[i] = values[i];
  gc = XCreateGC(dpy, RootWindow(dpy, screen), 0, nullptr);
  const ScaleChoice choice = ScaleFromSettings(
      std::getenv("GDK_SCALE"), ReadBytes(dpy, RootWindow(dpy, screen), XA_RESOURCE_MANAGER, XA_STRING));
  wantedScale = choice.scale;
  if (!choice.warning.empty()) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, choice.warning.c_str());
}

X11Driver::~X11Driver() {
  if (!Alive()) {
    // Xlib sends nothing over a broken connection; it only frees its memory.
    for (auto& [h, w] : windows)
      if (w.shown) XDestroyImage(w.shown);
    if (gc) XFreeGC(dpy, gc);
    lostDisplays.erase(dpy);
    XCloseDisplay(dpy);
    return;
  }
  for (auto& [h, w] : windows) {
    if (w.shown) XDestroyImage(w.shown);
    XDestroyWindow(dpy, w.window);
  }
  windows.clear();
  if (gc) XFreeGC(dpy, gc);
  XCloseDisplay(dpy);
}

bool X11Driver::Alive() const { return !ConnectionLost(dpy); }

void X11Driver::Beep() {
  if (!Alive()) return;
  XBell(dpy, 0);
  XFlush(dpy);
}

std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName) {
  // The keyboard extension costs two round trips while connecting; the only
  // keys read (Enter and Escape in the message box) need just the core map,
  // which Xlib fetches when the first key arrives.
  XkbIgnoreExtension(True);
  Display* dpy = XOpenDisplay(displayName);
  if (!dpy) return nullptr;
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(dpy, OnIoErrorExit, nullptr);
  return std::make_unique<X11Driver>(dpy);
}

}  // namespace kalorvik::pm::x11

namespace kalorvik::pm {
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName, std::string& why) {
  why.clear();
  if (!x11::LoadX11Libraries(why)) return nullptr;
  return x11::CreateX11Driver(displayName);
}
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName) {
  std::string why;
  return CreateX11Driver(displayName, why);
}
}  // namespace kalorvik::pm
