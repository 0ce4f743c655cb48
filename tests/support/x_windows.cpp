/*
 * Looks up windows on an X display and reads their properties through Xlib, freeing every buffer
 * the library returns. The two property readers share one template that checks the item format and
 * passes the data to a callback before it is freed, so callers get copies.
 */
#include "x_windows.h"

namespace kalorvik::testing {

std::string WindowTitle(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) && name != nullptr) title = name;
  if (name != nullptr) XFree(name);
  return title;
}

namespace {

// The property's items if it has `format`, through `take(data, count)`.
template <typename Take>
void ReadProperty(Display* d, Window w, const char* name, Atom type, int format, Take take) {
  Atom actual;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length limit counts 32-bit units, so up to 4 MiB is read. Data of another format is freed
  // without reaching `take`.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False, type, &actual, &actualFormat, &count,
                         &after, &data) == Success &&
      data != nullptr && actualFormat == format)
    take(data, count);
  if (data != nullptr) XFree(data);
}

}  // namespace

std::string TextProperty(Display* d, Window w, const char* name, const char* type) {
  std::string out;
  ReadProperty(d, w, name, type ? XInternAtom(d, type, False) : AnyPropertyType, 8,
               [&](unsigned char* data, unsigned long count) { out.assign(reinterpret_cast<char*>(data), count); });
  return out;
}

std::vector<long> LongProperty(Display* d, Window w, const char* name) {
  std::vector<long> out;
  ReadProperty(d, w, name, AnyPropertyType, 32, [&](unsigned char* data, unsigned long count) {
    // Xlib delivers 32-bit items as C longs, 8 bytes each on 64-bit Linux, hence the cast to long.
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  });
  return out;
}

std::vector<Window> DockedTrayIcons(Display* d) {
  std::vector<Window> icons;
  std::vector<Window> pending = {DefaultRootWindow(d)};
  // Walks the whole tree with a stack of its own; a window that cannot be queried is skipped.
  while (!pending.empty()) {
    const Window w = pending.back();
    pending.pop_back();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) continue;
    pending.insert(pending.end(), children, children + count);
    if (children) XFree(children);
    // An icon not yet docked is still a child of the root and does not count.
    if (parent != DefaultRootWindow(d) && parent != 0 && !LongProperty(d, w, "_XEMBED_INFO").empty())
      icons.push_back(w);
  }
  return icons;
}

Window MappedTopLevel(Display* d, const std::string& title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count))
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes a;
      // Among equal titles the lowest in the stacking order wins, as XQueryTree lists from the
      // bottom up.
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && WindowTitle(d, children[i]) == title)
        found = children[i];
    }
  if (children != nullptr) XFree(children);
  return found;
}

void SendDeleteWindow(Display* d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}

}  // namespace kalorvik::testing
