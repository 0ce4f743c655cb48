// The least a thermometer window can cost, to measure the program against:
// once a second the same four reads of a zone's files, one log line, the
// title and a 50 x 100 XPutImage; nothing else. Without DISPLAY only the
// reads and the log line.
//   floor_program ZONE_DIR   (writes kalor.log in the current directory;
//                             ends on SIGTERM or SIGINT)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Each pass of main's outer loop samples the zone, appends a log line and, if a display is open,
// updates title and picture; the inner loop then serves X events until the next deadline. The
// signal handler only sets this flag, which both loops test, so the program leaves through the
// cleanup at main's end.
volatile std::sig_atomic_t stop = 0;
void OnSignal(int) {
  stop = 1;
}

// Opens the file afresh for each reading. The text is in thousandths, so "39500" gives 39.5; a
// missing, unreadable or empty file gives 0.0, the same as a real zero.
double ReadCelsius(int dir, const char* name) {
  const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0.0;
  char text[32];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0.0;
  text[n] = '\0';
  return std::strtol(text, nullptr, 10) / 1000.0;
}

// Monotonic time, so setting the system clock neither stretches nor skips a wait.
long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ZONE_DIR\n", argv[0]);
    return 2;
  }
  const int zone = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (zone < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);

  const char* display = std::getenv("DISPLAY");
  // With DISPLAY unset or empty, or the connection refused, dpy stays null, and each later X step
  // is guarded by it.
  Display* dpy = display && *display ? XOpenDisplay(nullptr) : nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  Atom netWmName = 0, utf8 = 0;
  if (dpy) {
    const int screen = DefaultScreen(dpy);
    // Clear of where the program puts its window, so neither exposes the other.
    window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 200, 200, 50, 100, 0, 0, WhitePixel(dpy, screen));
    XSelectInput(dpy, window, ExposureMask);
    XMapWindow(dpy, window);
    gc = XCreateGC(dpy, window, 0, nullptr);
    image = XCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(DefaultDepth(dpy, screen)), ZPixmap, 0,
                         nullptr, 50, 100, 32, 0);
    // Must come from the malloc family, since XDestroyImage frees the data along with the image.
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), 100));
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 50; ++x) XPutPixel(image, x, y, (x >= 15 && x <= 17 && y > 30) ? 0xFF2020 : 0xFFFFFF);
    netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  }

  long long next = NowMs();
  while (!stop) {
    const double current = ReadCelsius(zone, "temp");
    const double t0 = ReadCelsius(zone, "trip_point_0_temp");
    const double t1 = ReadCelsius(zone, "trip_point_1_temp");
    const double t2 = ReadCelsius(zone, "trip_point_2_temp");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char line[96];
    // tm_mon counts from 0 and tm_year from 1900: March 2006 is held as 2 and 106.
    const int n =
        std::snprintf(line, sizeof line, "%.1f %.1f %.1f %.1f %02d.%02d.%04d %02d:%02d:%02d\r\n", current, t0, t1, t2,
                      local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    const int log = open("kalor.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
      if (write(log, line, static_cast<std::size_t>(n)) != n) std::fputs("floor: short log write\n", stderr);
      close(log);
    }
    if (dpy) {
      char title[16];
      const int len = std::snprintf(title, sizeof title, "%.0f", current);
      XChangeProperty(dpy, window, netWmName, utf8, 8, PropModeReplace, reinterpret_cast<unsigned char*>(title), len);
      XStoreName(dpy, window, title);
      XPutImage(dpy, window, gc, image, 0, 0, 0, 0, 50, 100);
      XFlush(dpy);
    }
    // Counted from the last deadline, not from now, so the pass's own work adds no drift: with a
    // deadline of 5000 and work done at 5012, the wait is 988 ms.
    next += 1000;
    for (;;) {
      // Drained before each poll: events already in Xlib's queue would not make the socket
      // readable.
      if (dpy)
        while (XPending(dpy) > 0) {
          XEvent ev;
          XNextEvent(dpy, &ev);
          if (ev.type == Expose) XPutImage(dpy, window, gc, image, 0, 0, 0, 0, 50, 100);
        }
      const long long wait = next - NowMs();
      if (wait <= 0 || stop) break;
      // Without a display, poll watches nothing and merely sleeps. A signal interrupts it, and the
      // next turn sees stop.
      pollfd p{dpy ? ConnectionNumber(dpy) : -1, POLLIN, 0};
      poll(&p, dpy ? 1 : 0, static_cast<int>(wait));
    }
  }
  if (dpy) {
    XDestroyImage(image);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
  }
  close(zone);
  return 0;
}
