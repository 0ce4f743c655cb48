// A compositor that offers only the globals named on its command line and
// does nothing with them, for the driver's refusals: one without wl_shm, one
// without any shell. "silent" listens on the socket and never answers.
//
//   bare_compositor SOCKET-PATH wl_compositor wl_shm
//   bare_compositor SOCKET-PATH silent
//
// It prints "ready" on standard output once clients can connect, and ends
// on SIGTERM.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A shell's name without its requests: the driver only has to see it offered.
const wl_interface kBareWmBase = {"xdg_wm_base", 1, 0, nullptr, 0, nullptr};

void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
  const auto* iface = static_cast<const wl_interface*>(data);
  wl_resource_create(client, iface, static_cast<int>(version), id);
}

int Silent(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  unlink(path);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  // Connections wait in the backlog; nothing is ever read or written.
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SOCKET-PATH GLOBAL...|silent\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[2], "silent") == 0) return Silent(argv[1]);
  wl_display* display = wl_display_create();
  if (!display) return 1;
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    const wl_interface* iface = name == "wl_compositor" ? &wl_compositor_interface
                                : name == "wl_shm"      ? &wl_shm_interface
                                : name == "wl_output"   ? &wl_output_interface
                                : name == "xdg_wm_base" ? &kBareWmBase
                                                        : nullptr;
    if (!iface) {
      std::fprintf(stderr, "%s: unknown global %s\n", argv[0], argv[i]);
      return 2;
    }
    wl_global_create(display, iface, 1, const_cast<wl_interface*>(iface), Bind);
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
  unlink(argv[1]);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      wl_display_add_socket_fd(display, fd) != 0)
    return 1;
  // SIGTERM ends the loop; the socket goes with the process.
  wl_event_loop* loop = wl_display_get_event_loop(display);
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
  unlink(argv[1]);
  return 0;
}
