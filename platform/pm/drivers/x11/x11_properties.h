// Window properties read as input: nothing when missing, of another type or
// format, or shorter than asked.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kalorvik::pm::x11 {

std::optional<std::vector<long>> ReadCardinals(Display* dpy, Window window, Atom name, Atom type,
                                               std::size_t minItems = 1);
std::optional<std::string> ReadBytes(Display* dpy, Window window, Atom name, Atom type);

}  // namespace kalorvik::pm::x11
