// Opening the X connection; errors and the loss of the server.
#include <X11/XKBlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "crt.h"
#include "crt_process.h"
#include "x11_driver.h"
#include "x11_properties.h"

namespace kalorvik::pm::x11 {
namespace {

// A connection given up on while opening may still be closed by its own
// thread, so the set is shared.
std::mutex lostLock;
std::set<Display*> lostDisplays;

void NoteLost(Display* dpy) {
  std::lock_guard lock(lostLock);
  lostDisplays.insert(dpy);
}

int OnError(Display*, XErrorEvent*) {
  // A request on a window that went away meanwhile, for instance: the
  // program goes on.
  return 0;
}

int OnIoError(Display* dpy) {
  NoteLost(dpy);
  return 0;
}

void OnIoErrorExit(Display* dpy, void*) {
  // Xlib would exit the process here; the message loop ends it instead.
  NoteLost(dpy);
}

// How long connecting and the server's first answers may take.
constexpr std::chrono::milliseconds kConnectLimit{2000};
// At the end, a server that does not answer this soon is not waited for.
constexpr std::chrono::milliseconds kCloseLimit{300};

// XOpenDisplay takes no time limit and blocks for ever on a server that
// accepts and never answers, so it runs on a thread of its own while this
// one waits, for the limit or a close signal. A connection that comes too
// late is closed by that thread; one that never comes leaves it blocked
// until the process ends, which it does not hold up.
struct Opening {
  std::mutex lock;
  Display* dpy = nullptr;
  bool done = false, givenUp = false;
  int wake[2] = {-1, -1};
  ~Opening() {
    for (int fd : wake)
      if (fd >= 0) close(fd);
  }
};

Display* OpenWithin(const char* displayName, std::chrono::milliseconds limit, std::string& why) {
  auto opening = std::make_shared<Opening>();
  // Without the pipe (no descriptor left), the wait below looks often.
  if (pipe2(opening->wake, O_CLOEXEC | O_NONBLOCK) != 0) opening->wake[0] = opening->wake[1] = -1;
  const std::string name = displayName;
  // The close signals stay this thread's: the opener takes none.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread opener;
  try {
    opener = std::thread([opening, name] {
      Display* dpy = XOpenDisplay(name.c_str());
      if (dpy) XSetIOErrorExitHandler(dpy, OnIoErrorExit, nullptr);
      std::lock_guard lock(opening->lock);
      if (opening->givenUp) {
        if (dpy) XCloseDisplay(dpy);
        return;
      }
      opening->dpy = dpy;
      opening->done = true;
      const char byte = 0;
      if (opening->wake[1] >= 0) (void)!write(opening->wake[1], &byte, 1);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the plain way, as before there was a limit.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return XOpenDisplay(displayName);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lock(opening->lock);
      if (opening->done) break;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const bool expired = left.count() <= 0;
    if (opening->wake[0] < 0) left = std::min(left, std::chrono::milliseconds(20));
    pollfd fds[2] = {{opening->wake[0], POLLIN, 0}, {crt::CloseSignalFd(), POLLIN, 0}};
    if (expired || (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) || (fds[1].revents & POLLIN)) {
      std::lock_guard lock(opening->lock);
      if (opening->done) break;
      opening->givenUp = true;
      opener.detach();
      why = "no answer";
      return nullptr;
    }
  }
  opener.join();
  return opening->dpy;
}

// Makes Xlib find the connection broken without writing to it: the socket
// is shut down and read to its end, so that XCloseDisplay only frees its
// memory and sends nothing (a write would meet SIGPIPE).
void Cut(Display* dpy) {
  shutdown(ConnectionNumber(dpy), SHUT_RDWR);
  ForgetRoundTrips(dpy);
  for (int i = 0; i < 64 && !ConnectionLost(dpy); ++i) XEventsQueued(dpy, QueuedAfterReading);
}

}  // namespace

bool ConnectionLost(Display* dpy) {
  std::lock_guard lock(lostLock);
  return lostDisplays.count(dpy) != 0;
}

X11Driver::X11Driver(Display* display) : dpy(display), screen(DefaultScreen(display)) {
  Atom* slots[] = {&atoms.wmProtocols,
                   &atoms.wmDeleteWindow,
                   &atoms.netWmName,
                   &atoms.utf8String,
                   &atoms.motifHints,
                   &atoms.netWmWindowType,
                   &atoms.netWmWindowTypeNormal,
                   &atoms.netWmWindowTypeDialog,
                   &atoms.netWmState,
                   &atoms.netWmStateModal,
                   &atoms.netWmStateAbove,
                   &atoms.netActiveWindow,
                   &atoms.netWmPid,
                   &atoms.netWmIcon,
                   &atoms.netWorkarea,
                   &atoms.netFrameExtents,
                   &atoms.netCurrentDesktop,
                   &atoms.netNumberOfDesktops,
                   &atoms.netSupportingWmCheck,
                   &atoms.netWmStateSticky,
                   &atoms.netWmStateDemandsAttention,
                   &atoms.netWmStrut,
                   &atoms.netWmStrutPartial,
                   &atoms.netWmDesktop,
                   &atoms.netSystemTray,
                   &atoms.netSystemTrayOpcode,
                   &atoms.manager,
                   &atoms.xembedInfo};
  const std::string traySelection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  char* names[] = {const_cast<char*>("WM_PROTOCOLS"),
                   const_cast<char*>("WM_DELETE_WINDOW"),
                   const_cast<char*>("_NET_WM_NAME"),
                   const_cast<char*>("UTF8_STRING"),
                   const_cast<char*>("_MOTIF_WM_HINTS"),
                   const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                   const_cast<char*>("_NET_WM_WINDOW_TYPE_NORMAL"),
                   const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"),
                   const_cast<char*>("_NET_WM_STATE"),
                   const_cast<char*>("_NET_WM_STATE_MODAL"),
                   const_cast<char*>("_NET_WM_STATE_ABOVE"),
                   const_cast<char*>("_NET_ACTIVE_WINDOW"),
                   const_cast<char*>("_NET_WM_PID"),
                   const_cast<char*>("_NET_WM_ICON"),
                   const_cast<char*>("_NET_WORKAREA"),
                   const_cast<char*>("_NET_FRAME_EXTENTS"),
                   const_cast<char*>("_NET_CURRENT_DESKTOP"),
                   const_cast<char*>("_NET_NUMBER_OF_DESKTOPS"),
                   const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
                   const_cast<char*>("_NET_WM_STATE_STICKY"),
                   const_cast<char*>("_NET_WM_STATE_DEMANDS_ATTENTION"),
                   const_cast<char*>("_NET_WM_STRUT"),
                   const_cast<char*>("_NET_WM_STRUT_PARTIAL"),
                   const_cast<char*>("_NET_WM_DESKTOP"),
                   const_cast<char*>(traySelection.c_str()),
                   const_cast<char*>("_NET_SYSTEM_TRAY_OPCODE"),
                   const_cast<char*>("MANAGER"),
                   const_cast<char*>("_XEMBED_INFO")};
  constexpr int n = sizeof names / sizeof names[0];
  Atom values[n];
  XInternAtoms(dpy, names, n, False, values);
  for (int i = 0; i < n; ++i) *slots[i] = values[i];
  gc = XCreateGC(dpy, RootWindow(dpy, screen), 0, nullptr);
  const ScaleChoice choice = ScaleFromSettings(std::getenv("GDK_SCALE"),
                                               ReadBytes(dpy, RootWindow(dpy, screen), XA_RESOURCE_MANAGER, XA_STRING));
  wantedScale = choice.scale;
  if (!choice.warning.empty()) CrtMessage("%s", CrtShownText(choice.warning.c_str()).c_str());
  crt::ArmLastResortExit(true);
}

X11Driver::~X11Driver() {
  // XCloseDisplay waits for the server's answer: a server that does not
  // answer now has its connection cut first, so Xlib finds it broken and
  // only frees its memory.
  if (Alive() && !ServerAnswers(dpy, kCloseLimit)) Cut(dpy);
  ForgetRoundTrips(dpy);
  if (tray.shown) XDestroyImage(tray.shown);
  for (auto& [h, w] : windows) {
    if (w.shown) XDestroyImage(w.shown);
    if (Alive() && !w.destroyed) XDestroyWindow(dpy, w.window);
  }
  windows.clear();
  // Xlib sends nothing over a broken connection; it only frees its memory.
  if (gc) XFreeGC(dpy, gc);
  XCloseDisplay(dpy);
  {
    std::lock_guard lock(lostLock);
    lostDisplays.erase(dpy);
  }
  crt::ArmLastResortExit(false);
}

bool X11Driver::Alive() const {
  return !ConnectionLost(dpy);
}

void X11Driver::Beep() {
  if (!CanSend()) return;
  XBell(dpy, 0);
  XFlush(dpy);
}

std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName, std::string& why) {
  // The keyboard extension costs two round trips while connecting; the only
  // keys read (Enter and Escape in the message box) need just the core map,
  // which Xlib fetches when the first key arrives.
  XkbIgnoreExtension(True);
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIoError);
  const auto start = std::chrono::steady_clock::now();
  Display* dpy = OpenWithin(displayName, kConnectLimit, why);
  if (!dpy) return nullptr;
  XSetIOErrorExitHandler(dpy, OnIoErrorExit, nullptr);
  // The atoms are one more round trip: a server that answered the
  // handshake and then stopped is not waited for either, within the same
  // limit.
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (!ServerAnswers(dpy, std::max(kConnectLimit - spent, std::chrono::milliseconds(100)))) {
    why = "no answer";
    Cut(dpy);
    XCloseDisplay(dpy);
    std::lock_guard lock(lostLock);
    lostDisplays.erase(dpy);
    return nullptr;
  }
  return std::make_unique<X11Driver>(dpy);
}

}  // namespace kalorvik::pm::x11

namespace kalorvik::pm {
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName, std::string& why) {
  why.clear();
  if (!x11::LoadX11Libraries(why)) return nullptr;
  return x11::CreateX11Driver(displayName, why);
}
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName) {
  std::string why;
  return CreateX11Driver(displayName, why);
}
}  // namespace kalorvik::pm
