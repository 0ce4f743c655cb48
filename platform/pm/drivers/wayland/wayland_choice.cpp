// The checks before the socket and the choice of shell.
#include "wayland_choice.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "crt.h"

namespace kalorvik::pm::wl {

bool ChooseShell(const Offer& offer, bool forced, bool xServerAnswers, Shell& shell, std::string& why) {
  if (!offer.compositor || !offer.shm) {
    why = "offers no shared-memory buffers (wl_shm)";
    if (!offer.compositor) why = "offers no surfaces (wl_compositor)";
    return false;
  }
  if (!offer.layerShell && !offer.xdgShell) {
    why = "offers no shell (neither zwlr_layer_shell_v1 nor xdg_wm_base)";
    return false;
  }
  if (forced) {
    shell = offer.layerShell ? Shell::kLayer : Shell::kToplevel;
    return true;
  }
  // KWin and mutter keep the place, title and task-bar entry of an X
  // window. KWin offers layer-shell and zwlr_* managers too, so this comes
  // before the wlroots rule.
  if ((offer.plasmaShell || offer.gtkShell) && xServerAnswers) {
    why = "keeps an X window's place through XWayland; the x11 driver shows the window";
    return false;
  }
  // wlroots compositors ignore an XWayland window's position: the layer
  // surface keeps it there.
  if (offer.layerShell && offer.otherWlrManagers) {
    shell = Shell::kLayer;
    return true;
  }
  if (offer.layerShell && !xServerAnswers) {
    shell = Shell::kLayer;
    return true;
  }
  shell = offer.xdgShell ? Shell::kToplevel : Shell::kLayer;
  return true;
}

// For ":0.1" the host is empty and strtol stops at the dot, so the path tried is
// /tmp/.X11-unix/X0. "far:10" returns true without a connection.
bool XServerAnswers(const char* display) {
  if (!display || !*display) return false;
  const char* colon = std::strrchr(display, ':');
  if (!colon) return false;
  const std::string host(display, static_cast<std::size_t>(colon - display));
  if (!host.empty() && host != "unix") return true;
  char* end = nullptr;
  const long number = std::strtol(colon + 1, &end, 10);
  if (end == colon + 1 || number < 0) return false;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  // The abstract name first, as Xlib tries it, then the file.
  for (bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most 16 characters and 19 digits, so the path fits sun_path. The zeroed address supplies
    // the NUL before or after it.
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    // The abstract name has its leading NUL, the file its closing one.
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    close(fd);
    if (ok) return true;
  }
  return false;
}

bool SocketPath(const char* waylandDisplay, const char* runtimeDir, std::string& path, std::string& why) {
  if (!waylandDisplay || !*waylandDisplay) {
    why = "WAYLAND_DISPLAY is not set";
    return false;
  }
  if (waylandDisplay[0] == '/') {
    path = waylandDisplay;
  } else {
    if (!runtimeDir || !*runtimeDir) {
      why = "XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY \"" + CrtShownText(waylandDisplay) + "\" names no socket";
      return false;
    }
    struct stat st {};
    if (stat(runtimeDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
      why = "XDG_RUNTIME_DIR \"" + CrtShownText(runtimeDir) + "\" is not a directory";
      return false;
    }
    if (st.st_uid != geteuid()) {
      why = "XDG_RUNTIME_DIR \"" + CrtShownText(runtimeDir) + "\" belongs to another user";
      return false;
    }
    path = std::string(runtimeDir) + "/" + waylandDisplay;
  }
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    why = "the Wayland socket \"" + CrtShownText(path.c_str()) + "\" is too long to be a socket's path";
    return false;
  }
  return true;
}

}  // namespace kalorvik::pm::wl
