// What the wayland driver decides before it shows anything: whether the
// socket may be tried at all, and which shell serves this compositor. No
// Wayland header is needed here.
#pragma once

#include <string>

namespace kalorvik::pm::wl {

// What the frames are made as.
enum class Shell { kLayer, kToplevel };

// What the compositor offers, as the registry announced it.
struct Offer {
  bool compositor = false, shm = false, layerShell = false, xdgShell = false, decoration = false;
  bool otherWlrManagers = false;  // zwlr_* besides the layer shell: wlroots, or KWin
  bool plasmaShell = false;       // org_kde_plasma_shell: KWin (sway offers other org_kde_* globals)
  bool gtkShell = false;          // gtk_shell1: mutter
};

// Which shell, or none when the x11 driver serves this compositor better
// (`why` then says so). `forced` is KALORVIK_DRIVER=wayland.
bool ChooseShell(const Offer& offer, bool forced, bool xServerAnswers, Shell& shell, std::string& why);

// True when DISPLAY names an X server that accepts a connection (a remote
// one counts as answering: it is not tried).
bool XServerAnswers(const char* display);

// The socket's path for WAYLAND_DISPLAY, after the checks libwayland leaves
// out; false with the reason.
bool SocketPath(const char* waylandDisplay, const char* runtimeDir, std::string& path, std::string& why);

}  // namespace kalorvik::pm::wl
