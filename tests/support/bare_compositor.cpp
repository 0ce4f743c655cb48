// A compositor that offers only the globals named on its command line (at
// the version after a colon, 1 without) and does nothing with them, for the
// driver's refusals and choices: one without wl_shm, one without any shell,
// one that offers what KWin offers. A name it has no interface for is
// offered bare, without requests or events. "silent" listens on the socket and never answers.
// "toplevel" is a working compositor with wl_compositor, wl_shm and
// xdg_wm_base (and, with "decoration", zxdg_decoration_manager_v1) that
// tells on standard output what its client asks for, one line each:
// "app_id A", "title T", "min W H", "max W H", "decoration M", "buffer W H"
// (the first buffer of a configured toplevel); on SIGUSR1 it sends its
// toplevels the close event and says "close sent". "error TEXT" offers
// wl_compositor and answers its bind with a protocol error carrying TEXT.
// "closing-layer" offers wl_output and zwlr_layer_shell_v1 besides (and,
// with "xdg", xdg_wm_base) and closes every layer surface right after its
// first configure, saying "layer surface N" for the Nth one made.
//
//   bare_compositor SOCKET-PATH wl_compositor:5 wl_shm org_kde_plasma_shell:8
//   bare_compositor SOCKET-PATH silent
//   bare_compositor SOCKET-PATH toplevel [decoration]
//   bare_compositor SOCKET-PATH error TEXT
//   bare_compositor SOCKET-PATH closing-layer [xdg]
//
// It prints "ready" on standard output once clients can connect, and ends
// on SIGTERM.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The server header names an argument "namespace".
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace {

// A shell's name without its requests: the driver only has to see it offered.
const wl_interface kBareWmBase = {"xdg_wm_base", 1, 0, nullptr, 0, nullptr};

// The interface travels in the global's data pointer, so one function can bind whichever globals
// were named. The resource gets no dispatcher.
void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
  const auto* iface = static_cast<const wl_interface*>(data);
  wl_resource_create(client, iface, static_cast<int>(version), id);
}

// Returns 1 if the socket cannot be set up; otherwise it stays in pause until a signal ends the
// process. The kernel completes connections up to the backlog without an accept, so a client
// connects and then waits for an answer.
int Silent(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  // A socket file left from an earlier run would make bind fail.
  unlink(path);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) return 1;
  std::printf("ready\n");
  // Standard output is fully buffered on a pipe, so without the flush whoever waits for "ready"
  // would not see it.
  std::fflush(stdout);
  // Connections wait in the backlog; nothing is ever read or written.
  for (;;) pause();
}

// Binds the path as given and hands the listening descriptor to the display. Returns 0 on success
// and 1 on failure. It must come before Run, which announces "ready".
int Listen(wl_display* display, const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  unlink(path);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      wl_display_add_socket_fd(display, fd) != 0)
    return 1;
  return 0;
}

// SIGTERM ends the loop; the socket goes with the process.
int Run(wl_display* display, const char* path) {
  wl_event_loop* loop = wl_display_get_event_loop(display);
  // The event loop delivers the signal as an ordinary callback, not in a signal handler's context,
  // so library calls are allowed in it.
  wl_event_loop_add_signal(
      loop, SIGTERM,
      [](int, void* d) {
        wl_display_terminate(static_cast<wl_display*>(d));
        return 0;
      },
      display);
  std::printf("ready\n");
  std::fflush(stdout);
  wl_display_run(display);
  wl_display_destroy(display);
  // The library was given a descriptor and no name, so the socket's file has to be removed here.
  unlink(path);
  return 0;
}

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  // Flushed line by line, so that a reader on a pipe can follow the client's requests as they
  // happen.
  std::fflush(stdout);
}

// Request opcodes, in the protocols' order (the server headers name only
// the events').
enum : uint32_t { kCompositorCreateSurface = 0, kCompositorCreateRegion = 1 };
// Opcodes left out of these lists fall to the dispatchers' default branches and are ignored.
enum : uint32_t { kSurfaceDestroy = 0, kSurfaceAttach = 1, kSurfaceFrame = 3, kSurfaceCommit = 6 };
enum : uint32_t { kWmBaseDestroy = 0, kWmBaseCreatePositioner = 1, kWmBaseGetXdgSurface = 2 };
enum : uint32_t { kXdgSurfaceDestroy = 0, kXdgSurfaceGetToplevel = 1, kXdgSurfaceAckConfigure = 4 };
enum : uint32_t {
  kToplevelDestroy = 0,
  kToplevelSetTitle = 2,
  kToplevelSetAppId = 3,
  kToplevelSetMaxSize = 7,
  kToplevelSetMinSize = 8
};
enum : uint32_t { kManagerDestroy = 0, kManagerGetToplevelDecoration = 1 };
enum : uint32_t { kDecorationDestroy = 0, kDecorationSetMode = 1 };

enum : uint32_t { kLayerShellGetLayerSurface = 0, kLayerShellDestroy = 1 };
enum : uint32_t { kLayerSurfaceDestroy = 7 };

// One wl_surface and its roles' state.
struct BareSurface {
  wl_resource* surface = nullptr;
  wl_resource* xdgSurface = nullptr;
  wl_resource* toplevel = nullptr;
  wl_resource* layer = nullptr;
  wl_resource* pending = nullptr;  // the buffer attached, not yet committed
  // Embedded in the record so that the callback can find its surface with wl_container_of. It is
  // linked exactly while pending is set.
  wl_listener pendingGone{};
  // These come true in this order: configure sent, its serial acknowledged, first buffer reported.
  bool configureSent = false, acked = false, bufferSeen = false;
  std::uint32_t serial = 0;
};

// The live surfaces, kept so that the SIGUSR1 callback can reach their toplevels.
std::vector<BareSurface*> surfaces;

// Holds for wl_surface, xdg_surface and xdg_toplevel resources. For the last two it gives null
// once the wl_surface is gone, so their handlers test the result.
BareSurface* Of(wl_resource* r) {
  return static_cast<BareSurface*>(wl_resource_get_user_data(r));
}

// Does nothing when no buffer is pending. Otherwise the listener must be unlinked too, or the
// buffer's later destruction would call into a surface that has moved on or been deleted.
void ForgetPending(BareSurface& s) {
  if (!s.pending) return;
  wl_list_remove(&s.pendingGone.link);
  s.pending = nullptr;
}

// Requests that end an object's life, and the rest taken as they come: this
// compositor shows nothing, so most requests need no answer.
int DispatchRegion(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument*) {
  if (opcode == 0) wl_resource_destroy(static_cast<wl_resource*>(target));
  return 0;
}

int DispatchPositioner(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument*) {
  if (opcode == 0) wl_resource_destroy(static_cast<wl_resource*>(target));
  return 0;
}

int DispatchToplevel(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  switch (opcode) {
    case kToplevelDestroy:
      wl_resource_destroy(r);
      break;
    case kToplevelSetTitle:
      Say("title %s", args[0].s);
      break;
    case kToplevelSetAppId:
      Say("app_id %s", args[0].s);
      break;
    case kToplevelSetMinSize:
      Say("min %d %d", args[0].i, args[1].i);
      break;
    case kToplevelSetMaxSize:
      Say("max %d %d", args[0].i, args[1].i);
      break;
    default:
      break;
  }
  return 0;
}

void ToplevelGone(wl_resource* r) {
  if (BareSurface* s = Of(r)) s->toplevel = nullptr;
}

int DispatchXdgSurface(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  BareSurface* s = Of(r);
  switch (opcode) {
    case kXdgSurfaceDestroy:
      wl_resource_destroy(r);
      break;
    case kXdgSurfaceGetToplevel: {
      // The new object's id is chosen by the client and arrives as args[0].n; the same holds for
      // the other requests here that create objects.
      wl_resource* t =
          wl_resource_create(wl_resource_get_client(r), &xdg_toplevel_interface, wl_resource_get_version(r), args[0].n);
      wl_resource_set_dispatcher(t, DispatchToplevel, nullptr, s, ToplevelGone);
      if (s) s->toplevel = t;
      break;
    }
    case kXdgSurfaceAckConfigure:
      // An acknowledgement counts only if it carries the serial last sent, and Commit reports no
      // buffer before that.
      if (s && args[0].u == s->serial) s->acked = true;
      break;
    default:
      break;
  }
  return 0;
}

void XdgSurfaceGone(wl_resource* r) {
  if (BareSurface* s = Of(r)) {
    s->xdgSurface = nullptr;
    // A new xdg_surface on the same wl_surface then gets its own configure and has to acknowledge
    // it. bufferSeen stays set, so a surface reports one buffer at most.
    s->configureSent = s->acked = false;
  }
}

void Commit(BareSurface& s) {
  if (s.pending) {
    wl_shm_buffer* shm = wl_shm_buffer_get(s.pending);
    if (!s.bufferSeen && s.acked && s.toplevel && shm) {
      s.bufferSeen = true;
      Say("buffer %d %d", wl_shm_buffer_get_width(shm), wl_shm_buffer_get_height(shm));
    }
    // Nothing is drawn: the buffer is the client's again at once.
    wl_buffer_send_release(s.pending);
    ForgetPending(s);
  }
  // A layer surface's first commit is configured, and closed at once.
  if (s.layer && !s.configureSent) {
    const uint32_t serial = wl_display_next_serial(wl_client_get_display(wl_resource_get_client(s.surface)));
    zwlr_layer_surface_v1_send_configure(s.layer, serial, 50, 100);
    zwlr_layer_surface_v1_send_closed(s.layer);
    s.configureSent = true;
  }
  // A toplevel's first commit asks for its first configure.
  if (s.toplevel && s.xdgSurface && !s.configureSent) {
    wl_array states;
    wl_array_init(&states);
    xdg_toplevel_send_configure(s.toplevel, 0, 0, &states);
    wl_array_release(&states);
    s.serial = wl_display_next_serial(wl_client_get_display(wl_resource_get_client(s.surface)));
    xdg_surface_send_configure(s.xdgSurface, s.serial);
    s.configureSent = true;
  }
}

int DispatchSurface(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  BareSurface* s = Of(r);
  switch (opcode) {
    case kSurfaceDestroy:
      wl_resource_destroy(r);
      break;
    case kSurfaceAttach:
      // A second attach before a commit replaces the first, and a null buffer just clears it.
      ForgetPending(*s);
      if (args[0].o) {
        s->pending = reinterpret_cast<wl_resource*>(args[0].o);
        // The client may destroy the buffer before it commits; this clears the pointer so that
        // Commit never uses a dead resource.
        s->pendingGone.notify = [](wl_listener* l, void*) {
          BareSurface* owner = wl_container_of(l, owner, pendingGone);
          wl_list_remove(&owner->pendingGone.link);
          owner->pending = nullptr;
        };
        wl_resource_add_destroy_listener(s->pending, &s->pendingGone);
      }
      break;
    case kSurfaceFrame: {
      // Answered at once without waiting for a commit, so a client that paces itself by frame
      // callbacks is not held up. The callback is good for one event and is destroyed after it.
      wl_resource* cb = wl_resource_create(wl_resource_get_client(r), &wl_callback_interface, 1, args[0].n);
      wl_callback_send_done(cb, 0);
      wl_resource_destroy(cb);
      break;
    }
    case kSurfaceCommit:
      Commit(*s);
      break;
    default:
      break;
  }
  return 0;
}

void SurfaceGone(wl_resource* r) {
  BareSurface* s = Of(r);
  ForgetPending(*s);
  if (s->xdgSurface) wl_resource_set_user_data(s->xdgSurface, nullptr);
  if (s->toplevel) wl_resource_set_user_data(s->toplevel, nullptr);
  if (s->layer) wl_resource_set_user_data(s->layer, nullptr);
  surfaces.erase(std::remove(surfaces.begin(), surfaces.end(), s), surfaces.end());
  delete s;
}

int DispatchCompositor(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  wl_client* client = wl_resource_get_client(r);
  if (opcode == kCompositorCreateSurface) {
    auto* s = new BareSurface;
    s->surface = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), args[0].n);
    // From here on the resource's user data owns the record, and SurfaceGone frees it.
    wl_resource_set_dispatcher(s->surface, DispatchSurface, nullptr, s, SurfaceGone);
    surfaces.push_back(s);
  } else if (opcode == kCompositorCreateRegion) {
    wl_resource* region = wl_resource_create(client, &wl_region_interface, 1, args[0].n);
    wl_resource_set_dispatcher(region, DispatchRegion, nullptr, nullptr, nullptr);
  }
  return 0;
}

int DispatchWmBase(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  wl_client* client = wl_resource_get_client(r);
  switch (opcode) {
    case kWmBaseDestroy:
      wl_resource_destroy(r);
      break;
    case kWmBaseCreatePositioner: {
      wl_resource* p = wl_resource_create(client, &xdg_positioner_interface, wl_resource_get_version(r), args[0].n);
      wl_resource_set_dispatcher(p, DispatchPositioner, nullptr, nullptr, nullptr);
      break;
    }
    case kWmBaseGetXdgSurface: {
      // args[1] is the wl_surface that gets the role; its record becomes the user data of the
      // xdg_surface too, and later of the toplevel.
      BareSurface* s = Of(reinterpret_cast<wl_resource*>(args[1].o));
      wl_resource* x = wl_resource_create(client, &xdg_surface_interface, wl_resource_get_version(r), args[0].n);
      wl_resource_set_dispatcher(x, DispatchXdgSurface, nullptr, s, XdgSurfaceGone);
      s->xdgSurface = x;
      break;
    }
    default:
      break;
  }
  return 0;
}

int DispatchDecoration(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  if (opcode == kDecorationDestroy) {
    wl_resource_destroy(r);
  } else if (opcode == kDecorationSetMode) {
    // Reports the mode the client asked for, while the answer below is server-side in either case.
    Say("decoration %s", args[0].u == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE ? "server-side" : "client-side");
    // The frame is drawn here, whatever the client would rather have.
    zxdg_toplevel_decoration_v1_send_configure(r, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  return 0;
}

int DispatchDecorationManager(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  if (opcode == kManagerDestroy) {
    wl_resource_destroy(r);
  } else if (opcode == kManagerGetToplevelDecoration) {
    // The decoration keeps no link to its toplevel, since its answers do not depend on it.
    wl_resource* d =
        wl_resource_create(wl_resource_get_client(r), &zxdg_toplevel_decoration_v1_interface, 1, args[0].n);
    wl_resource_set_dispatcher(d, DispatchDecoration, nullptr, nullptr, nullptr);
  }
  return 0;
}

int DispatchLayerSurface(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument*) {
  if (opcode == kLayerSurfaceDestroy) wl_resource_destroy(static_cast<wl_resource*>(target));
  return 0;
}

void LayerSurfaceGone(wl_resource* r) {
  if (BareSurface* s = Of(r)) {
    s->layer = nullptr;
    s->configureSent = false;
  }
}

int layerSurfacesMade = 0;

int DispatchLayerShell(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
  auto* r = static_cast<wl_resource*>(target);
  if (opcode == kLayerShellDestroy) {
    wl_resource_destroy(r);
  } else if (opcode == kLayerShellGetLayerSurface) {
    BareSurface* s = Of(reinterpret_cast<wl_resource*>(args[1].o));
    wl_resource* l = wl_resource_create(wl_resource_get_client(r), &zwlr_layer_surface_v1_interface,
                                        wl_resource_get_version(r), args[0].n);
    wl_resource_set_dispatcher(l, DispatchLayerSurface, nullptr, s, LayerSurfaceGone);
    s->layer = l;
    Say("layer surface %d", ++layerSurfacesMade);
  }
  return 0;
}

template <wl_dispatcher_func_t dispatch>
void BindWith(wl_client* client, void* data, uint32_t version, uint32_t id) {
  // The global's data pointer already carries the interface, so the dispatcher comes in as a
  // template argument, giving one bind function for each.
  wl_resource* r = wl_resource_create(client, static_cast<const wl_interface*>(data), static_cast<int>(version), id);
  wl_resource_set_dispatcher(r, dispatch, nullptr, nullptr, nullptr);
}

// Takes no requests of its own but release, which wl_output 3 has.
int DispatchOutput(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument*) {
  if (opcode == 0) wl_resource_destroy(static_cast<wl_resource*>(target));
  return 0;
}

int ClosingLayer(const char* path, bool xdg) {
  wl_display* display = wl_display_create();
  if (!display || wl_display_init_shm(display) != 0) return 1;
  wl_global_create(display, &wl_compositor_interface, 4, const_cast<wl_interface*>(&wl_compositor_interface),
                   BindWith<DispatchCompositor>);
  wl_global_create(display, &wl_output_interface, 3, const_cast<wl_interface*>(&wl_output_interface),
                   BindWith<DispatchOutput>);
  wl_global_create(display, &zwlr_layer_shell_v1_interface, 4,
                   const_cast<wl_interface*>(&zwlr_layer_shell_v1_interface), BindWith<DispatchLayerShell>);
  if (xdg)
    wl_global_create(display, &xdg_wm_base_interface, 1, const_cast<wl_interface*>(&xdg_wm_base_interface),
                     BindWith<DispatchWmBase>);
  if (Listen(display, path) != 0) return 1;
  return Run(display, path);
}

int Toplevel(const char* path, bool decoration) {
  wl_display* display = wl_display_create();
  // wl_display_init_shm creates the wl_shm global itself, which is why it is missing from the
  // globals made below.
  if (!display || wl_display_init_shm(display) != 0) return 1;
  wl_global_create(display, &wl_compositor_interface, 4, const_cast<wl_interface*>(&wl_compositor_interface),
                   BindWith<DispatchCompositor>);
  wl_global_create(display, &xdg_wm_base_interface, 1, const_cast<wl_interface*>(&xdg_wm_base_interface),
                   BindWith<DispatchWmBase>);
  if (decoration)
    wl_global_create(display, &zxdg_decoration_manager_v1_interface, 1,
                     const_cast<wl_interface*>(&zxdg_decoration_manager_v1_interface),
                     BindWith<DispatchDecorationManager>);
  // Listening starts after the globals exist, so a client's first look at the registry shows them
  // all.
  if (Listen(display, path) != 0) return 1;
  wl_event_loop_add_signal(
      wl_display_get_event_loop(display), SIGUSR1,
      [](int, void*) {
        // Surfaces without a toplevel are passed over, and "close sent" is printed even if there
        // was none to close.
        for (BareSurface* s : surfaces)
          if (s->toplevel) xdg_toplevel_send_close(s->toplevel);
        Say("close sent");
        return 0;
      },
      nullptr);
  return Run(display, path);
}

int Error(const char* path, const char* text) {
  wl_display* display = wl_display_create();
  if (!display) return 1;
  wl_global_create(display, &wl_compositor_interface, 1, const_cast<char*>(text),
                   [](wl_client* client, void* data, uint32_t version, uint32_t id) {
                     wl_resource* r =
                         wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
                     wl_resource_post_error(r, 0, "%s", static_cast<const char*>(data));
                   });
  if (Listen(display, path) != 0) return 1;
  return Run(display, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s SOCKET-PATH GLOBAL...|silent|toplevel [decoration]|error TEXT|closing-layer [xdg]\n",
                 argv[0]);
    return 2;
  }
  if (std::strcmp(argv[2], "silent") == 0) return Silent(argv[1]);
  if (std::strcmp(argv[2], "error") == 0) return Error(argv[1], argc > 3 ? argv[3] : "");
  if (std::strcmp(argv[2], "toplevel") == 0)
    return Toplevel(argv[1], argc > 3 && std::strcmp(argv[3], "decoration") == 0);
  if (std::strcmp(argv[2], "closing-layer") == 0)
    return ClosingLayer(argv[1], argc > 3 && std::strcmp(argv[3], "xdg") == 0);
  wl_display* display = wl_display_create();
  if (!display) return 1;
  for (int i = 2; i < argc; ++i) {
    // NAME or NAME:VERSION; a name of no interface here is offered bare.
    std::string name = argv[i];
    int version = 1;
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
      version = std::atoi(name.c_str() + colon + 1);
      name.resize(colon);
    }
    const wl_interface* iface = name == "wl_compositor" ? &wl_compositor_interface
                                : name == "wl_shm"      ? &wl_shm_interface
                                : name == "wl_output"   ? &wl_output_interface
                                : name == "xdg_wm_base" ? &kBareWmBase
                                                        : nullptr;
    if (!iface) iface = new wl_interface{strdup(name.c_str()), version, 0, nullptr, 0, nullptr};
    if (version < 1 ||
        !wl_global_create(display, iface, std::min(version, iface->version), const_cast<wl_interface*>(iface), Bind)) {
      std::fprintf(stderr, "%s: cannot offer %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  if (Listen(display, argv[1]) != 0) return 1;
  return Run(display, argv[1]);
}
