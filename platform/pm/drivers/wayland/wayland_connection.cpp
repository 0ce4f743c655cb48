// Connecting to the compositor: the checks before the socket, the registry's
// globals, start-up round trips bounded by a deadline, and the choice of
// shell by what the compositor offers.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crt.h"
#include "driver_list.h"
#include "wayland_driver.h"

namespace kalorvik::pm::wl {
namespace {

// A compositor that has not answered the start-up within this is taken as
// not answering at all.
constexpr std::uint64_t kStartDeadlineMs = 3000;

// CLOCK_MONOTONIC is not moved when the wall clock is set, so a deadline keeps its length.
// Fractions are cut: 2 s and 5,999,999 ns give 2005.
std::uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

// The library's own lines (a compositor's error text among them) are
// messages like ours, not raw bytes on standard error.
[[gnu::format(printf, 1, 0)]] void OnLibraryLog(const char* format, va_list arguments) {
  // A longer line is cut to 511 characters and the closing NUL.
  char text[512];
  if (std::vsnprintf(text, sizeof text, format, arguments) < 0) return;
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
  CrtMessage("wayland: %s", CrtShownText(text).c_str());
}

bool StartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Runs from dispatching, for the globals there at the start and for one that appears later, such
// as a plugged-in monitor. The null checks keep the first object of a kind, so no second bind
// overwrites a pointer the destructor must free.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* d = static_cast<WaylandDriver*>(data);
  auto bind = [&](const wl_interface* iface, std::uint32_t highest) {
    // Binding above the announced version is a protocol error that ends the connection, and
    // binding above ours could bring events the listeners have no slot for. Announced 6 with
    // highest 4 binds 4; announced 3 binds 3.
    return wl_registry_bind(registry, name, iface, std::min(version, highest));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !d->compositor) {
    d->compositorVersion = std::min(version, 4u);
    d->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    d->offer.compositor = true;
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !d->shm) {
    d->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    d->offer.shm = true;
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !d->layerShell) {
    d->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    d->offer.layerShell = true;
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !d->wmBase) {
    d->wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    // Static because libwayland keeps the listener's address, not a copy. A ping left without its
    // pong lets the compositor treat the windows as hung.
    static const xdg_wm_base_listener pong = {
        [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};
    xdg_wm_base_add_listener(d->wmBase, &pong, nullptr);
    d->offer.xdgShell = true;
  } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0 && !d->decorationManager) {
    d->decorationManager = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
    d->offer.decoration = true;
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    // Only noted here; StartDecor reads decorUnfit and then leaves libdecor unopened.
    if (version < 2) d->decorUnfit = "wl_output " + std::to_string(version);
    // Held by pointer, since its address is the listener's data and must stay the same when the
    // vector grows.
    auto out = std::make_unique<Output>();
    out->name = name;
    out->driver = d;
    // At most version 3, so the listener's last two slots (name and description, version 4) are
    // never called. Version 1 sends neither scale nor done, and the scale then stays 1.
    out->proxy = static_cast<wl_output*>(bind(&wl_output_interface, 3));
    static const wl_output_listener listener = {
        [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {},
        [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
        [](void* data, wl_output*) {
          // The output's state is whole now: windows on it take its scale.
          auto* o = static_cast<Output*>(data);
          for (auto& [h, w] : o->driver->windows) o->driver->UpdateScale(*w);
        },
        [](void* data, wl_output*, int32_t factor) {
          // Read as input: a scale outside what makes sense counts as 1.
          static_cast<Output*>(data)->scale = (factor >= 1 && factor <= 8) ? factor : 1;
        },
        [](void*, wl_output*, const char*) {},
        [](void*, wl_output*, const char*) {},
    };
    wl_output_add_listener(out->proxy, &listener, out.get());
    d->outputs.push_back(std::move(out));
    for (auto& [h, w] : d->windows) d->UpdateScale(*w);
  } else if (std::strcmp(interface, "wl_subcompositor") == 0) {
    d->subcompositorOffered = true;
  } else if (std::strcmp(interface, "wl_seat") == 0) {
    if (version < 3) d->decorUnfit = "wl_seat " + std::to_string(version);
  } else if (StartsWith(interface, "zwlr_")) {
    // Must come after the layer shell's own branch, or the first layer shell would itself count as
    // another manager and change what ChooseShell picks.
    d->offer.otherWlrManagers = true;
  } else if (std::strcmp(interface, "org_kde_plasma_shell") == 0) {
    d->offer.plasmaShell = true;
  } else if (std::strcmp(interface, "gtk_shell1") == 0) {
    d->offer.gtkShell = true;
  }
}

// The removal carries only the registry's number, not the kind, so it is looked up among the
// outputs; the removal of another global finds no match and changes nothing.
void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto* d = static_cast<WaylandDriver*>(data);
  for (auto it = d->outputs.begin(); it != d->outputs.end(); ++it) {
    if ((*it)->name != name) continue;
    wl_output* gone = (*it)->proxy;
    // The proxy was copied out first because erasing frees the Output. OutputGone then runs with
    // the output off the list but its proxy still valid to compare against, and only afterwards is
    // the proxy destroyed.
    d->outputs.erase(it);
    d->OutputGone(gone);
    // The release request exists from version 3; sending it on an older object is a protocol
    // error, so there only the client's side is freed.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(gone)) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(gone);
    else
      wl_output_destroy(gone);
    return;
  }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

// Takes over the display: the destructor disconnects it.
WaylandDriver::WaylandDriver(wl_display* display, const char* name) : dpy(display), displayName(name) {}

// Children go before what they were made from: windows, then libdecor, then the globals, and the
// connection last, since no proxy may be used after the disconnect.
WaylandDriver::~WaylandDriver() {
  for (auto& [h, w] : windows) DropSurface(*w);
  windows.clear();
  StopDecor();
  for (auto& o : outputs) wl_output_destroy(o->proxy);
  outputs.clear();
  if (decorationManager) zxdg_decoration_manager_v1_destroy(decorationManager);
  if (wmBase) xdg_wm_base_destroy(wmBase);
  if (layerShell) zwlr_layer_shell_v1_destroy(layerShell);
  if (shm) wl_shm_destroy(shm);
  if (compositor) wl_compositor_destroy(compositor);
  if (registry) wl_registry_destroy(registry);
  // Whatever the socket takes now; a compositor that reads nothing any more
  // is not waited for.
  if (Alive()) wl_display_flush(dpy);
  wl_display_disconnect(dpy);
}

// A display error is fatal in libwayland, so lost, once set, is never cleared.
bool WaylandDriver::Alive() {
  if (!lost && wl_display_get_error(dpy) != 0) lost = true;
  return !lost;
}

void WaylandDriver::Flush() {
  // Never waits: what the socket does not take now goes with the next pump.
  if (Alive() && wl_display_flush(dpy) < 0 && errno != EAGAIN) lost = true;
}

// Does what wl_display_roundtrip does, but that one waits without limit. The deadline is a point
// on NowMs's clock, not a duration, so several calls can share one.
bool WaylandDriver::Roundtrip(std::uint64_t deadlineMs) {
  bool done = false;
  // The compositor handles requests in order, so this callback fires after the events that answer
  // earlier requests.
  wl_callback* callback = wl_display_sync(dpy);
  static const wl_callback_listener listener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &listener, &done);
  const int fd = wl_display_get_fd(dpy);
  bool ok = true;
  while (ok && !done) {
    if (wl_display_dispatch_pending(dpy) < 0) {
      ok = false;
      break;
    }
    // Checked again because the dispatch may just have set it; polling now could wait for events
    // that never come.
    if (done) break;
    // Nonzero means events are already queued and must be dispatched first. After a zero, each way
    // on has to either read or cancel.
    if (wl_display_prepare_read(dpy) != 0) continue;
    // Send what is queued, waiting for room only until the deadline.
    for (;;) {
      if (wl_display_flush(dpy) >= 0) break;
      const std::uint64_t now = NowMs();
      pollfd out{fd, POLLOUT, 0};
      // The deadline test stands before the subtraction, which is unsigned and would wrap once the
      // time is past.
      if (errno != EAGAIN || now >= deadlineMs || poll(&out, 1, static_cast<int>(deadlineMs - now)) <= 0) {
        ok = false;
        break;
      }
    }
    if (!ok) {
      wl_display_cancel_read(dpy);
      break;
    }
    const std::uint64_t now = NowMs();
    pollfd in{fd, POLLIN, 0};
    int ready = now < deadlineMs ? poll(&in, 1, static_cast<int>(deadlineMs - now)) : 0;
    if (ready < 0 && errno == EINTR) {
      wl_display_cancel_read(dpy);
      continue;
    }
    if (ready <= 0) {
      wl_display_cancel_read(dpy);
      ok = false;
      break;
    }
    if (wl_display_read_events(dpy) < 0) ok = false;
  }
  // Destroyed on failure too: the listener holds the address of the local done, and a late answer
  // would write to a dead stack frame.
  wl_callback_destroy(callback);
  return ok && done && Alive();
}

// On failure, why gets only the end of a sentence; CreateWaylandDriver puts the compositor's name
// before it.
bool WaylandDriver::Start(std::string& why) {
  // One budget for both round trips: if the first takes 2900 ms, 100 are left for the second.
  const std::uint64_t deadline = NowMs() + kStartDeadlineMs;
  registry = wl_display_get_registry(dpy);
  wl_registry_add_listener(registry, &kRegistryListener, this);
  // The globals, then the outputs' scales.
  if (!Roundtrip(deadline) || !Roundtrip(deadline)) {
    why = Alive() ? "does not answer" : "closed the connection";
    return false;
  }
  return true;
}

int WaylandDriver::EventFd() const {
  return lost ? -1 : wl_display_get_fd(dpy);
}

}  // namespace kalorvik::pm::wl

namespace kalorvik::pm {

std::unique_ptr<DisplayDriver> CreateWaylandDriver(std::string& why) {
  // Unset, there is no compositor to connect to: no socket is guessed.
  const char* name = DriverEnvironment("WAYLAND_DISPLAY");
  // Here why stays untouched, unlike at the other failures.
  if (!name || !*name) return nullptr;
  std::string path;
  if (!wl::SocketPath(name, DriverEnvironment("XDG_RUNTIME_DIR"), path, why)) return nullptr;
  if (!wl::LoadClient(why)) return nullptr;
  // Set before connecting, so that what the library logs about a failed connect goes through
  // OnLibraryLog too.
  wl_log_set_handler_client(wl::OnLibraryLog);
  wl_display* display = wl_display_connect(path.c_str());
  if (!display) {
    why = "cannot connect to the Wayland compositor at \"" + CrtShownText(path.c_str()) + "\"";
    return nullptr;
  }
  // From here the driver owns the display, and each early return below disconnects through its
  // destructor.
  auto driver = std::make_unique<wl::WaylandDriver>(display, path.c_str());
  std::string reason;
  if (!driver->Start(reason)) {
    why = "the Wayland compositor at \"" + CrtShownText(path.c_str()) + "\" " + reason;
    return nullptr;
  }
  const char* chosen = DriverEnvironment("KALORVIK_DRIVER");
  const bool forced = chosen && std::strcmp(chosen, "wayland") == 0;
  const char* x = DriverEnvironment("DISPLAY");
  // When forced, the X server is not even tried, as ChooseShell decides before it looks at that
  // answer. Unforced, KWin with a working X server ends here with a reason and no driver; forced,
  // the same KWin gets the layer shell if it offers one.
  if (!wl::ChooseShell(driver->offer, forced, !forced && wl::XServerAnswers(x), driver->shell, reason)) {
    why = "the Wayland compositor at \"" + CrtShownText(path.c_str()) + "\" " + reason;
    return nullptr;
  }
  // A toplevel's decoration: the compositor's where it offers one, else
  // libdecor's, opened for the first window its frame fits.
  driver->decorWanted = driver->shell == wl::Shell::kToplevel && !driver->decorationManager;
  return driver;
}

}  // namespace kalorvik::pm
