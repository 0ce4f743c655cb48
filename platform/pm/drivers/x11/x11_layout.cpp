// What the server says about the screen: its size, the RandR monitors, the
// window manager's work area or, where it publishes none, the docks'
// struts; and whether an EWMH window manager runs. Everything read here is
// checked before it is used (x11_placement).
#include <X11/extensions/Xrandr.h>

#include "x11_driver.h"
#include "x11_properties.h"

namespace kalorvik::pm::x11 {
namespace {

std::vector<Monitor> Monitors(Display* dpy, Window root) {
  std::vector<Monitor> out;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor)) return out;
  if (major < 1 || (major == 1 && minor < 5)) return out;  // monitors came with 1.5
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
  if (!monitors) return out;
  for (int i = 0; i < count; ++i)
    out.push_back(
        Monitor{Rect{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height}, monitors[i].primary != 0});
  XRRFreeMonitors(monitors);
  return out;
}

}  // namespace

bool X11Driver::EwmhManagerRuns() {
  const Window root = RootWindow(dpy, screen);
  const auto check = ReadCardinals(dpy, root, atoms.netSupportingWmCheck, XA_WINDOW);
  if (!check || (*check)[0] == 0) return false;
  // A check window left behind by a window manager that died names nothing.
  const Window child = static_cast<Window>((*check)[0]);
  const auto self = ReadCardinals(dpy, child, atoms.netSupportingWmCheck, XA_WINDOW);
  return self && static_cast<Window>((*self)[0]) == child;
}

ScreenLayout X11Driver::ReadLayout() {
  ScreenLayout layout;
  const Window root = RootWindow(dpy, screen);
  layout.screen = Rect{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  // RandR's and the tree's requests wait for their answers without a limit:
  // they are made only once the server has just answered one that has.
  if (!ServerAnswers(dpy)) return layout;
  layout.monitors = Monitors(dpy, root);

  // Any client may set these: a current desktop that the work area or the
  // number of desktops does not have means the whole screen.
  if (const auto areas = ReadCardinals(dpy, root, atoms.netWorkarea, XA_CARDINAL, 4)) {
    const auto desktop = ReadCardinals(dpy, root, atoms.netCurrentDesktop, XA_CARDINAL);
    const auto desktops = ReadCardinals(dpy, root, atoms.netNumberOfDesktops, XA_CARDINAL);
    const unsigned long current = desktop ? static_cast<unsigned long>((*desktop)[0]) : 0;
    if (current >= areas->size() / 4 || (desktops && current >= static_cast<unsigned long>((*desktops)[0]))) {
      layout.workArea = layout.screen;
    } else {
      const long* a = &(*areas)[4 * current];
      layout.workArea = Rect{a[0], a[1], a[2], a[3]};
    }
  }
  if (layout.workArea) return layout;

  // No work area (i3, for one): the docks' own reservations, on top-level
  // windows and, for a reparenting manager, on their children.
  auto strutOf = [&](Window w) {
    std::optional<std::vector<long>> items = ReadCardinals(dpy, w, atoms.netWmStrutPartial, XA_CARDINAL, 12);
    if (!items) items = ReadCardinals(dpy, w, atoms.netWmStrut, XA_CARDINAL, 4);
    if (!items) return;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return;
    if (const std::optional<Strut> s = StrutFromItems(*items, layout.screen)) layout.struts.push_back(*s);
  };
  auto children = [&](Window parent) {
    std::vector<Window> out;
    Window r = 0, p = 0, *list = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, parent, &r, &p, &list, &n) && list) out.assign(list, list + n);
    if (list) XFree(list);
    return out;
  };
  if (!ServerAnswers(dpy)) return layout;
  for (Window top : children(root)) {
    strutOf(top);
    for (Window inner : children(top)) strutOf(inner);
  }
  return layout;
}

XRectangle X11Driver::WorkArea() {
  const Rect a = MonitorWorkArea(ReadLayout());
  return {static_cast<short>(a.x), static_cast<short>(a.y), static_cast<unsigned short>(a.width),
          static_cast<unsigned short>(a.height)};
}

}  // namespace kalorvik::pm::x11
