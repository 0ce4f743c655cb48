// The temperature in the panel's tray beside the frame: a status item on the
// D-Bus session bus where a watcher takes it (KDE Plasma, LXQt, waybar, the
// AppIndicator extension), else the display's own tray icon where the driver
// has one (X11: a system tray). KALORVIK_TRAY=off turns both off. The call
// never waits and sends nothing when nothing it shows has changed.
#pragma once

#include "base_types.h"

// The level the icon's colour and the item's status say.
constexpr ULONG PT_NORMAL = 0;
constexpr ULONG PT_PASSIVE = 1;   // the window asks for attention at the passive trip
constexpr ULONG PT_CRITICAL = 2;  // at the critical trip

// `degrees`: the title's whole degrees ("45"), or null where the title says
// "no sensor". `passive` and `critical`: the trip points, 0 for none. The
// first call shows the item; later calls change what it shows.
void PanelTrayUpdate(PCSZ degrees, ULONG level, double passive, double critical);
