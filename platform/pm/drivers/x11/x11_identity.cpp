// Who the window belongs to, for the task bar and the session: WM_CLASS,
// WM_CLIENT_MACHINE and WM_COMMAND beside _NET_WM_PID (EWMH wants the
// machine with the pid), and the program's icon in _NET_WM_ICON.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "x11_driver.h"
#include "x11_icon.h"

namespace kalorvik::pm::x11 {
namespace {

// The command line the program was started with, for WM_COMMAND.
std::vector<std::string> CommandLine() {
  std::string all;
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char chunk[1024];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
    close(fd);
  }
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (args.empty()) args.push_back(program_invocation_name);
  return args;
}

}  // namespace

void X11Driver::WriteIdentity(Window window) {
  XClassHint* cls = XAllocClassHint();
  if (cls) {
    std::string resName = program_invocation_short_name;
    std::string resClass = resName;
    if (!resClass.empty()) resClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(resClass[0])));
    cls->res_name = resName.data();
    cls->res_class = resClass.data();
    XSetClassHint(dpy, window, cls);
    XFree(cls);
  }

  // WM_COMMAND and WM_CLIENT_MACHINE, as XSetWMProperties sets them; its
  // UTF-8 form would load Xlib's locale tables (half a megabyte resident)
  // and its locale property costs a round trip.
  std::vector<std::string> args = CommandLine();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  XSetCommand(dpy, window, argv.data(), static_cast<int>(argv.size()));
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
    XTextProperty machine{};
    machine.value = reinterpret_cast<unsigned char*>(host);
    machine.encoding = XA_STRING;
    machine.format = 8;
    machine.nitems = std::strlen(host);
    XSetWMClientMachine(dpy, window, &machine);
  }
  const long pid = static_cast<long>(getpid());
  XChangeProperty(dpy, window, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(dpy, window, atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kIconProperty), kIconPropertyLength);
}

}  // namespace kalorvik::pm::x11
