// Finding the program's window on a test's own X server.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace kalorvik::testing {

// WM_NAME, empty when there is none.
std::string WindowTitle(Display* d, Window w);

// The mapped top-level window whose title is `title`, or 0.
Window MappedTopLevel(Display* d, const std::string& title);

}  // namespace kalorvik::testing
