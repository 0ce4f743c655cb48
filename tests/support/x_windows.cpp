#include "x_windows.h"

namespace kalorvik::testing {

std::string WindowTitle(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) && name != nullptr) title = name;
  if (name != nullptr) XFree(name);
  return title;
}

Window MappedTopLevel(Display* d, const std::string& title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count))
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && WindowTitle(d, children[i]) == title)
        found = children[i];
    }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace kalorvik::testing
