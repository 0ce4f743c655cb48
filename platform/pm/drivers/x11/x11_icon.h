// The window's icon as the _NET_WM_ICON property wants it: for each size its
// width, its height, then its pixels as 0xAARRGGBB, rows from the top. Built
// from the installed icons (16, 32 and 48 pixels) when the program is built.
#pragma once

namespace kalorvik::pm::x11 {

extern const unsigned long kIconProperty[];
extern const int kIconPropertyLength;

}  // namespace kalorvik::pm::x11
