// The client libraries' functions that the x11 driver calls, one list per
// library. The program links none of them: the lists are resolved when the
// driver is chosen. Inside kalorvik::pm::x11 each listed function is a
// pointer of the function's own name, so a call such as XFlush(dpy) in the
// driver reads as usual and goes through the pointer; outside the namespace
// (tests that link libX11 themselves) the names are the libraries' own. A
// call missing from the lists, or written outside the namespace, fails the
// program's link, since the program links no display library.
//
// Adding a function: an F(name) line in its library's list (kept in
// alphabetical order; the list ends in an empty line), with the library's
// header included below. A library whose list is empty is not loaded.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <string>

// clang-format off
// libX11.so.6
#define KALORVIK_X11_LIBX11_FUNCTIONS(F) \
  F(XAllocClassHint) \
  F(XAllocColor) \
  F(XAllocSizeHints) \
  F(XAllocWMHints) \
  F(XBell) \
  F(XChangeProperty) \
  F(XCloseDisplay) \
  F(XCreateGC) \
  F(XCreateImage) \
  F(XCreateWindow) \
  F(XDestroyWindow) \
  F(XDrawLine) \
  F(XDrawRectangle) \
  F(XDrawString16) \
  F(XEventsQueued) \
  F(XFillArc) \
  F(XFillRectangle) \
  F(XFlush) \
  F(XFree) \
  F(XFreeFont) \
  F(XFreeGC) \
  F(XGetWindowAttributes) \
  F(XGetWindowProperty) \
  F(XInternAtoms) \
  F(XkbIgnoreExtension) \
  F(XListPixmapFormats) \
  F(XLoadQueryFont) \
  F(XLookupKeysym) \
  F(XMapRaised) \
  F(XMapWindow) \
  F(XMoveResizeWindow) \
  F(XNextEvent) \
  F(XOpenDisplay) \
  F(XPending) \
  F(XPutImage) \
  F(XQueryColors) \
  F(XQueryTree) \
  F(XRaiseWindow) \
  F(XSelectInput) \
  F(XSendEvent) \
  F(XSetClassHint) \
  F(XSetCommand) \
  F(XSetErrorHandler) \
  F(XSetFont) \
  F(XSetForeground) \
  F(XSetInputFocus) \
  F(XSetIOErrorExitHandler) \
  F(XSetIOErrorHandler) \
  F(XSetLineAttributes) \
  F(XSetWMClientMachine) \
  F(XSetWMHints) \
  F(XSetWMNormalHints) \
  F(XSetWMProtocols) \
  F(XTextWidth16) \
  F(XUnmapWindow) \

// libX11-xcb.so.1
#define KALORVIK_X11_LIBX11_XCB_FUNCTIONS(F) \
  F(XGetXCBConnection) \

// libxcb.so.1
#define KALORVIK_X11_LIBXCB_FUNCTIONS(F) \
  F(xcb_connection_has_error) \
  F(xcb_discard_reply) \
  F(xcb_flush) \
  F(xcb_get_file_descriptor) \
  F(xcb_get_input_focus) \
  F(xcb_get_property) \
  F(xcb_get_property_value) \
  F(xcb_get_selection_owner) \
  F(xcb_poll_for_reply) \

// libXrandr.so.2
#define KALORVIK_X11_LIBXRANDR_FUNCTIONS(F) \
  F(XRRFreeMonitors) \
  F(XRRGetMonitors) \
  F(XRRQueryExtension) \
  F(XRRQueryVersion) \

// Every list, each with its library's name.
#define KALORVIK_X11_LIBRARIES(L) \
  L("libX11.so.6", KALORVIK_X11_LIBX11_FUNCTIONS) \
  L("libX11-xcb.so.1", KALORVIK_X11_LIBX11_XCB_FUNCTIONS) \
  L("libxcb.so.1", KALORVIK_X11_LIBXCB_FUNCTIONS) \
  L("libXrandr.so.2", KALORVIK_X11_LIBXRANDR_FUNCTIONS)
// clang-format on

namespace kalorvik::pm::x11 {

#define KALORVIK_X11_DECLARE(name) extern decltype(&::name) name;
#define KALORVIK_X11_DECLARE_LIST(soname, list) list(KALORVIK_X11_DECLARE)
KALORVIK_X11_LIBRARIES(KALORVIK_X11_DECLARE_LIST)
#undef KALORVIK_X11_DECLARE_LIST
#undef KALORVIK_X11_DECLARE

// Loads the driver's libraries, in the order of the lists, and fills the
// pointers; false, with the loader's reason in `why`, when one is missing or
// lacks a function.
bool LoadX11Libraries(std::string& why);

}  // namespace kalorvik::pm::x11
