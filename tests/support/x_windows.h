// Finding the program's window on a test's own X server, and reading its
// properties.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace kalorvik::testing {

// WM_NAME, empty when there is none.
std::string WindowTitle(Display* d, Window w);

// A window property of 8-bit items as bytes, empty when there is none. With
// `type`, only a property of that type (e.g. "UTF8_STRING") counts.
std::string TextProperty(Display* d, Window w, const char* name, const char* type = nullptr);

// A window property of 32-bit items (CARDINAL, WINDOW, ...), empty when there
// is none.
std::vector<long> LongProperty(Display* d, Window w, const char* name);

// The mapped top-level window whose title is `title`, or 0.
Window MappedTopLevel(Display* d, const std::string& title);

// WM_DELETE_WINDOW sent to `w` as a window manager's close does, flushed.
void SendDeleteWindow(Display* d, Window w);

// Icons docked in a system tray: windows with _XEMBED_INFO below a window
// other than the root.
std::vector<Window> DockedTrayIcons(Display* d);

}  // namespace kalorvik::testing
