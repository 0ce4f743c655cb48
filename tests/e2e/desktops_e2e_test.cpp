// The program on the desktops people have: two monitors of different sizes
// (Xorg with the dummy driver, where RandR monitors can be set), a HiDPI
// screen (Xft.dpi in the resources), openbox set not to focus new windows,
// and i3 with its bar, which publishes no work area and widens floating
// windows.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "log_lines.h"
#include "pixel_check.h"
#include "program_run.h"
#include "thermometer_drawing.h"
#include "window_geometry.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::Child;
using kalorvik::testing::Environment;
using kalorvik::testing::LogLines;
using kalorvik::testing::LongProperty;
using kalorvik::testing::PixelCheck;
using kalorvik::testing::PrivateXServer;
using kalorvik::testing::ReadFile;
using kalorvik::testing::TextProperty;
using kalorvik::testing::WaitFor;
using kalorvik::testing::WaitForLog;
using kalorvik::testing::WaitForLogLines;

constexpr std::uint32_t kMercury = 0xFF2020;

bool Installed(const char* program) {
  return program[0] != '\0' && access(program, X_OK) == 0;
}

// The client titled `title` in the window manager's list, or any mapped
// window of that title when no manager runs.
Window ProgramWindow(Display* d, const std::string& title) {
  for (long w : LongProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST"))
    if (TextProperty(d, static_cast<Window>(w), "_NET_WM_NAME") == title) return static_cast<Window>(w);
  return kalorvik::testing::MappedTopLevel(d, title);
}

// The decorated frame's rectangle on the root: the client's, widened by
// _NET_FRAME_EXTENTS where the manager publishes them.
struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0, clientWidth = 0, clientHeight = 0;
};
std::optional<Frame> FrameOf(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  std::vector<long> extents = LongProperty(d, w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  if (extents.size() != 4) extents = {0, 0, 0, 0};
  return Frame{x - static_cast<int>(extents[0]),
               y - static_cast<int>(extents[2]),
               x + a.width + static_cast<int>(extents[1]),
               y + a.height + static_cast<int>(extents[3]),
               a.width,
               a.height};
}

std::string Describe(const std::optional<Frame>& f) {
  if (!f) return "not viewable";
  return "frame " + std::to_string(f->left) + "," + std::to_string(f->top) + " to " + std::to_string(f->right) + "," +
         std::to_string(f->bottom) + ", client " + std::to_string(f->clientWidth) + "x" +
         std::to_string(f->clientHeight);
}

// Runs a tool to its end; true when it ended with status 0.
bool Run(const std::vector<std::string>& argv, const std::string& display, const fs::path& dir) {
  Child tool(argv, Environment({"DISPLAY=" + display}), dir, dir / "tool.out", dir / "tool.err");
  const std::optional<int> status = tool.WaitEnded();
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// An Xorg with the dummy video driver of the test's own: unlike Xvfb it
// lets RandR monitors be defined.
class DummyXorg {
 public:
  // Nothing when Xorg, its dummy driver or xrandr is missing; `why` says which.
  bool Start(const fs::path& dir, std::string& why) {
    if (!Installed(XORG_PROGRAM)) return why = "Xorg is not installed", false;
    if (std::string(XORG_DUMMY_DRIVER).empty()) return why = "Xorg's dummy video driver is not installed", false;
    if (!Installed(XRANDR_PROGRAM)) return why = "xrandr is not installed", false;
    dir_ = dir;
    std::ofstream(dir / "xorg.conf") << "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n"
                                        "  VideoRam 65536\nEndSection\n"
                                        "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0 - 1000.0\n"
                                        "  VertRefresh 5.0 - 200.0\nEndSection\n"
                                        "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n"
                                        "  Monitor \"monitor\"\n  DefaultDepth 24\n  SubSection \"Display\"\n"
                                        "    Depth 24\n    Virtual 3200 1080\n  EndSubSection\nEndSection\n";
    int fds[2];
    if (pipe(fds) != 0) return why = "no pipe", false;
    server_ =
        std::make_unique<Child>(std::vector<std::string>{XORG_PROGRAM, "-config", (dir / "xorg.conf").string(),
                                                         "-logfile", (dir / "xorg.log").string(), "-displayfd", "3",
                                                         "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"},
                                Environment({}), dir, dir / "xorg.out", dir / "xorg.err", fds[1]);
    close(fds[1]);
    std::string number;
    WaitFor([&] {
      pollfd p = {fds[0], POLLIN, 0};
      char c;
      while (number.find('\n') == std::string::npos && poll(&p, 1, 0) > 0 && read(fds[0], &c, 1) == 1) number += c;
      return number.find('\n') != std::string::npos || !server_->Running();
    });
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
      return why = "Xorg did not start:\n" + ReadFile(dir / "xorg.log"), false;
    display_ = ":" + number.substr(0, number.find('\n'));
    WaitFor([&] { return (connection_ = XOpenDisplay(display_.c_str())) != nullptr; });
    if (!connection_) return why = "cannot connect to Xorg on " + display_, false;
    // One 3200 x 1080 screen: A, short, on the left and bound to the output
    // (so that the output's own monitor goes), and B beside it.
    if (!Run({XRANDR_PROGRAM, "--fb", "3200x1080"}, display_, dir))
      return why = "xrandr could not size the screen: " + ReadFile(dir / "tool.err"), false;
    return true;
  }
  // Monitor A at the left (1280 x 720) and B at its right (1920 x 1080),
  // one of them primary; the monitors of a case before go first.
  bool SetMonitors(bool aPrimary) {
    for (const char* name : {"A", "B"}) Run({XRANDR_PROGRAM, "--delmonitor", name}, display_, dir_);
    return Run({XRANDR_PROGRAM, "--setmonitor", aPrimary ? "*A" : "A", "1280/339x720/190+0+0", "DUMMY0"}, display_,
               dir_) &&
           Run({XRANDR_PROGRAM, "--setmonitor", aPrimary ? "B" : "*B", "1920/508x1080/286+1280+0", "none"}, display_,
               dir_);
  }
  ~DummyXorg() {
    if (connection_) XCloseDisplay(connection_);
  }
  const std::string& Name() const { return display_; }
  Display* Connection() const { return connection_; }

 private:
  fs::path dir_;
  std::unique_ptr<Child> server_;
  std::string display_;
  Display* connection_ = nullptr;
};

std::unique_ptr<Child> StartOpenbox(const std::string& display, const fs::path& dir, const std::string& rc = "") {
  const fs::path home = dir / "openbox-home";
  fs::create_directories(home / "openbox");
  if (!rc.empty()) std::ofstream(home / "openbox" / "rc.xml") << rc;
  return std::make_unique<Child>(std::vector<std::string>{OPENBOX_PROGRAM, "--sm-disable"},
                                 Environment({"DISPLAY=" + display, "XDG_CONFIG_HOME=" + home.string(),
                                              "XDG_CACHE_HOME=" + home.string(), "XDG_DATA_HOME=" + home.string()}),
                                 dir, dir / "openbox.out", dir / "openbox.err");
}

bool ManagerRuns(Display* d) {
  const std::vector<long> check = LongProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK");
  return !check.empty() && LongProperty(d, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK") == check;
}

class DesktopsE2eTest : public ::testing::Test {
 protected:
  // A zone at `temp` millidegrees; the window's title is its whole degrees.
  void AddZone(long long temp, long long critical, long long passive) {
    run_.Tree().AddZone(0, "acpitz", temp, {{"critical", critical}, {"passive", passive}, {"active", 70000}},
                        "\\_TZ_.THM0");
  }
  // The frame of the program's window `w` once its lower-left corner is at
  // (left, bottom) on the root; as last seen, with a failure, when it never is.
  static std::optional<Frame> FrameOnceAt(Display* d, Window w, int left, int bottom) {
    std::optional<Frame> f;
    EXPECT_TRUE(WaitFor([&] {
      f = FrameOf(d, w);
      return f && f->left == left && f->bottom == bottom;
    })) << Describe(f);
    return f;
  }
  kalorvik::testing::ProgramRun run_{"kalorvik-desktops"};
};

// With A primary the frame sits at its place from the lower-left corner of
// A's work area, never in the dead area below A; with B primary, on B. With
// no window manager and under openbox.
TEST_F(DesktopsE2eTest, OnTwoMonitorsTheFrameSitsOnThePrimaryOne) {
  if (!Installed(OPENBOX_PROGRAM)) GTEST_SKIP() << "openbox is not installed";
  struct Case {
    bool openbox, aPrimary;
    int left, bottom;
  };
  const Case cases[] = {
      {false, true, kWindowX, 720 - kWindowY},
      {false, false, 1280 + kWindowX, 1080 - kWindowY},
      {true, true, kWindowX, 720 - kWindowY},
      {true, false, 1280 + kWindowX, 1080 - kWindowY},
  };
  DummyXorg x;
  std::string why;
  if (!x.Start(run_.Dir(), why)) GTEST_SKIP() << why;
  AddZone(45000, 100000, 85000);
  Display* d = x.Connection();
  std::unique_ptr<Child> openbox;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.openbox ? "openbox" : "no window manager") + (c.aPrimary ? ", A" : ", B") + " primary");
    ASSERT_TRUE(x.SetMonitors(c.aPrimary)) << ReadFile(run_.Dir() / "tool.err");
    if (c.openbox && !openbox) {
      openbox = StartOpenbox(x.Name(), run_.Dir());
      ASSERT_TRUE(WaitFor([&] { return ManagerRuns(d); })) << ReadFile(run_.Dir() / "openbox.err");
    }
    run_.Start({.env = {"DISPLAY=" + x.Name()}});
    Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return (w = ProgramWindow(d, "45")) != 0; })) << run_.Stderr();
    const std::optional<Frame> f = FrameOnceAt(d, w, c.left, c.bottom);
    EXPECT_EQ(f ? f->clientWidth : 0, kWindowWidth);
    EXPECT_EQ(f ? f->clientHeight : 0, kWindowHeight);
    run_.Stop();
    ASSERT_TRUE(WaitFor([&] { return ProgramWindow(d, "45") == 0; }));
  }
}

// At 192 dpi every picture pixel is a 2 x 2 square: the client area twice
// the window's size at twice its place, the mercury and the markers at
// doubled places.
TEST_F(DesktopsE2eTest, AtTwiceTheDensityEachPixelIsATwoByTwoSquare) {
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, 640, 480)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t192\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(d, False);
  AddZone(39500, 32000, 30000);  // the markers inside the picture
  run_.Start({.env = {"DISPLAY=" + x.Name()}});
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = ProgramWindow(d, "40")) != 0; })) << run_.Stderr();
  std::optional<Frame> f = FrameOf(d, w);
  ASSERT_TRUE(f);
  const int width = 2 * kWindowWidth, height = 2 * kWindowHeight;
  EXPECT_EQ(f->clientWidth, width);
  EXPECT_EQ(f->clientHeight, height);
  EXPECT_EQ(f->left, 2 * kWindowX);
  EXPECT_EQ(480 - f->bottom, 2 * kWindowY);

  const int rowPixels = 64;
  std::vector<unsigned char> expected((kWindowHeight + 1 + 2) * rowPixels * 3 + 4);
  DrawThermometer(expected.data(), kWindowWidth + 1, kWindowHeight, 39.5, 32, 30);
  auto picture = [&](int x, int row) {
    const unsigned char* p = &expected[3 * (row * rowPixels + x)];
    return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
  };
  XImage* image = nullptr;
  auto shot = [&] {
    if (image) XDestroyImage(image);
    image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return false;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((XGetPixel(image, x, height - 1 - y) & 0xFFFFFF) != picture(x / 2, y / 2)) return false;
    return true;
  };
  WaitFor(shot);
  ASSERT_NE(image, nullptr);
  {
    PixelCheck check(width, height, [&](int x, int y) { return XGetPixel(image, x, height - 1 - y) & 0xFFFFFF; });
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ASSERT_TRUE(check.Is(x, y, picture(x / 2, y / 2)));
    // The top of the mercury and the two markers, found in the picture,
    // each a 2 x 2 square at twice their coordinates.
    auto green = [](std::uint32_t c) { return ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF) + 64; };
    auto red = [](std::uint32_t c) { return ((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 64; };
    int mercuryTop = -1, passive = -1, critical = -1;
    for (int row = 0; row < kWindowHeight; ++row) {
      if (picture(16, row) == kMercury) mercuryTop = row;
      if (green(picture(2, row)) && passive < 0) passive = row;
      if (red(picture(2, row)) && critical < 0) critical = row;
    }
    ASSERT_GT(mercuryTop, 0);
    ASSERT_GE(passive, 0);
    ASSERT_GE(critical, 0);
    for (int dy : {0, 1})
      for (int dx : {0, 1}) {
        EXPECT_TRUE(check.Is(2 * 16 + dx, 2 * mercuryTop + dy, kMercury));
        EXPECT_TRUE(check.Is(2 * 2 + dx, 2 * passive + dy, picture(2, passive)));
        EXPECT_TRUE(check.Is(2 * 2 + dx, 2 * critical + dy, picture(2, critical)));
      }
    EXPECT_TRUE(check.IsNot(2 * 16, 2 * (mercuryTop + 1), kMercury));
  }
  XDestroyImage(image);
  run_.Stop();
}

// Openbox set not to focus new windows: the focus stays on the user's
// window. The thermometer asks to stay above and on every workspace, and a
// window raised over it stays below it.
TEST_F(DesktopsE2eTest, UnderOpenboxItTakesNoFocusAndStaysAboveARaisedWindow) {
  if (!Installed(OPENBOX_PROGRAM)) GTEST_SKIP() << "openbox is not installed";
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, 640, 480)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  const Window root = DefaultRootWindow(d);
  std::unique_ptr<Child> openbox =
      StartOpenbox(x.Name(), run_.Dir(),
                   "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                   "  <focus><focusNew>no</focusNew></focus>\n</openbox_config>\n");
  ASSERT_TRUE(WaitFor([&] { return ManagerRuns(d); })) << ReadFile(run_.Dir() / "openbox.err");
  AddZone(45000, 100000, 85000);

  // The user's window (a terminal, say), focused.
  const Window user = XCreateSimpleWindow(d, root, 0, 0, 400, 400, 0, 0, 0xFFFFFF);
  XStoreName(d, user, "terminal");
  XMapWindow(d, user);
  XSync(d, False);
  auto activate = [&](Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // from a pager: the user's own choice
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
  };
  auto active = [&] {
    const std::vector<long> a = LongProperty(d, root, "_NET_ACTIVE_WINDOW");
    return a.empty() ? Window{0} : static_cast<Window>(a[0]);
  };
  ASSERT_TRUE(WaitFor([&] {
    activate(user);
    return active() == user;
  })) << "openbox never focused the user's window";

  run_.Start({.env = {"DISPLAY=" + x.Name()}});
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = ProgramWindow(d, "45")) != 0 && FrameOf(d, w); })) << run_.Stderr();
  const std::size_t shown = run_.Ticks();
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), shown + 2)) << "no ticks after the first show";
  EXPECT_EQ(active(), user) << "the focus went to the thermometer";
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  EXPECT_EQ(focus, user);

  // Above the others; on every desktop (openbox says so with the desktop
  // number, not with the sticky state).
  const std::vector<long> states = LongProperty(d, w, "_NET_WM_STATE");
  EXPECT_NE(std::find(states.begin(), states.end(), static_cast<long>(XInternAtom(d, "_NET_WM_STATE_ABOVE", False))),
            states.end());
  const std::vector<long> desktop = LongProperty(d, w, "_NET_WM_DESKTOP");
  ASSERT_EQ(desktop.size(), 1u);
  EXPECT_EQ(desktop[0] & 0xFFFFFFFFL, 0xFFFFFFFFL);  // Xlib hands 32-bit items over sign-extended

  // The user raises their window; a few ticks later it is still below.
  auto stackedBelow = [&] {
    const std::vector<long> stack = LongProperty(d, root, "_NET_CLIENT_LIST_STACKING");  // bottom to top
    const auto u = std::find(stack.begin(), stack.end(), static_cast<long>(user));
    const auto t = std::find(stack.begin(), stack.end(), static_cast<long>(w));
    return u != stack.end() && t != stack.end() && u < t;
  };
  XRaiseWindow(d, user);
  activate(user);
  XSync(d, False);
  const std::size_t raised = run_.Ticks();
  bool everOver = false;
  ASSERT_TRUE(WaitForLog(run_.LogPath(), [&](const LogLines& log) {
    everOver = everOver || !stackedBelow();
    return log.lines.size() >= raised + 2;
  }));
  EXPECT_FALSE(everOver) << "the raised window went over the thermometer, even if only until a tick";
  EXPECT_TRUE(stackedBelow());
  EXPECT_EQ(run_.Stderr(), "");
}

// i3 with its bar at the bottom publishes no work area: the frame keeps its
// distance above the bar, by the bar's strut. i3 widens a floating window to
// 75 px; the columns beyond the picture are black.
TEST_F(DesktopsE2eTest, UnderI3TheFrameKeepsAboveTheBarAndTheWidenedPartIsBlack) {
  if (!Installed(I3_PROGRAM)) GTEST_SKIP() << "i3 is not installed";
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, 640, 480)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  // i3 puts a floating window's frame where the window asked to be; without
  // a border the frame is the window.
  std::ofstream(run_.Dir() / "i3.config") << "# i3 config file (v4)\n"
                                             "font pango:DejaVu Sans Mono 8\n"
                                             "ipc-socket "
                                          << (run_.Dir() / "i3.sock").string()
                                          << "\n"
                                             "default_floating_border none\n"
                                             "bar {\n  position bottom\n  i3bar_command "
                                          << I3BAR_PROGRAM << "\n}\n";
  Child i3({I3_PROGRAM, "-c", (run_.Dir() / "i3.config").string()}, Environment({"DISPLAY=" + x.Name()}), run_.Dir(),
           run_.Dir() / "i3.out", run_.Dir() / "i3.err");
  // The bar: a dock window with its strut.
  int barTop = 0;
  auto findBar = [&](auto& self, Window parent) -> bool {
    Window r, p, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, parent, &r, &p, &children, &n)) return false;
    bool found = false;
    for (unsigned i = 0; i < n && !found; ++i) {
      if (LongProperty(d, children[i], "_NET_WM_STRUT_PARTIAL").size() == 12) {
        XWindowAttributes a{};
        int bx = 0, by = 0;
        Window child;
        found = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                XTranslateCoordinates(d, children[i], DefaultRootWindow(d), 0, 0, &bx, &by, &child);
        barTop = by;
      } else {
        found = self(self, children[i]);
      }
    }
    if (children) XFree(children);
    return found;
  };
  ASSERT_TRUE(WaitFor([&] { return ManagerRuns(d) && findBar(findBar, DefaultRootWindow(d)); }))
      << "no i3bar:\n"
      << ReadFile(run_.Dir() / "i3.err");
  ASSERT_TRUE(LongProperty(d, DefaultRootWindow(d), "_NET_WORKAREA").empty()) << "i3 published a work area";
  AddZone(45000, 100000, 85000);

  run_.Start({.env = {"DISPLAY=" + x.Name()}});
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = ProgramWindow(d, "45")) != 0; })) << run_.Stderr();
  SCOPED_TRACE("bar at " + std::to_string(barTop));
  const std::optional<Frame> f = FrameOnceAt(d, w, kWindowX, barTop - kWindowY);
  ASSERT_TRUE(f);
  ASSERT_GT(f->clientWidth, kWindowWidth) << "i3 did not widen it; nothing to see";

  auto beyondIsBlack = [&](std::string* why) {
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(f->clientWidth), kWindowHeight, AllPlanes, ZPixmap);
    if (!image) return false;
    bool black = true;
    for (int y = 0; y < kWindowHeight && black; ++y)
      for (int x = kWindowWidth; x < f->clientWidth && black; ++x)
        if (const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF; p != 0) {
          black = false;
          if (why) *why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p);
        }
    XDestroyImage(image);
    return black;
  };
  // Two ticks drawn, then black beyond the picture (the ticks only grow).
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2)) << run_.Stderr();
  std::string why;
  EXPECT_TRUE(WaitFor([&] { return beyondIsBlack(nullptr); }) || beyondIsBlack(&why)) << why;
  EXPECT_EQ(run_.Stderr(), "");
}

// The frame a reparenting window manager draws: the window's ancestor that
// is a child of the root, for managers that publish no _NET_FRAME_EXTENTS.
std::optional<Frame> OuterFrameOf(Display* d, Window w) {
  XWindowAttributes client{};
  if (!XGetWindowAttributes(d, w, &client) || client.map_state != IsViewable) return std::nullopt;
  Window at = w;
  for (int depth = 0; depth < 8; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &n)) return std::nullopt;
    if (children) XFree(children);
    if (parent == root) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d, at, &a)) return std::nullopt;
      return Frame{a.x,          a.y,          a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width,
                   client.width, client.height};
    }
    at = parent;
  }
  return std::nullopt;
}

// The top of the first mapped dock (a window with a strut) below `parent`.
std::optional<int> DockTop(Display* d, Window parent) {
  Window r, p, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, parent, &r, &p, &children, &n)) return std::nullopt;
  std::optional<int> top;
  for (unsigned i = 0; i < n && !top; ++i) {
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child;
    if (LongProperty(d, children[i], "_NET_WM_STRUT_PARTIAL").size() == 12 &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        XTranslateCoordinates(d, children[i], DefaultRootWindow(d), 0, 0, &x, &y, &child))
      top = y;
    else if (!top)
      top = DockTop(d, children[i]);
  }
  if (children) XFree(children);
  return top;
}

// i3 as it comes (its title bar on floating windows), with i3bar or not.
std::unique_ptr<Child> StartI3(const std::string& display, const fs::path& dir, bool bar) {
  std::ofstream config(dir / "i3.config");
  config << "# i3 config file (v4)\nfont pango:DejaVu Sans Mono 8\nipc-socket " << (dir / "i3.sock").string() << "\n";
  if (bar) config << "bar {\n  position bottom\n  i3bar_command " << I3BAR_PROGRAM << "\n}\n";
  config.close();
  return std::make_unique<Child>(std::vector<std::string>{I3_PROGRAM, "-c", (dir / "i3.config").string()},
                                 Environment({"DISPLAY=" + display}), dir, dir / "i3.out", dir / "i3.err");
}

// i3 as it comes, its title bar on the floating window, with i3bar: i3
// ignores the gravity and puts the frame's top where the window's was
// asked for, so the title bar would push the frame onto the bar. The frame
// keeps its distance above the bar all the same, and where the user moves
// it afterwards it stays.
TEST_F(DesktopsE2eTest, UnderI3WithItsTitleBarTheFrameKeepsAboveTheBarAndAMoveStays) {
  if (!Installed(I3_PROGRAM)) GTEST_SKIP() << "i3 is not installed";
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, 640, 480)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  std::unique_ptr<Child> i3 = StartI3(x.Name(), run_.Dir(), true);
  std::optional<int> barTop;
  ASSERT_TRUE(WaitFor([&] { return ManagerRuns(d) && (barTop = DockTop(d, DefaultRootWindow(d))); }))
      << "no i3bar:\n"
      << ReadFile(run_.Dir() / "i3.err");
  AddZone(45000, 100000, 85000);

  run_.Start({.env = {"DISPLAY=" + x.Name()}});
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = ProgramWindow(d, "45")) != 0; })) << run_.Stderr();
  std::optional<Frame> f;
  EXPECT_TRUE(WaitFor([&] {
    f = OuterFrameOf(d, w);
    return f && f->bottom == *barTop - kWindowY && f->left == kWindowX;
  })) << Describe(f)
      << "; bar at " << *barTop;
  ASSERT_TRUE(f);
  // The title bar is there: the client is well below the frame's top.
  std::optional<Frame> client = FrameOf(d, w);
  ASSERT_TRUE(client);
  EXPECT_GT(client->top - f->top, 4) << "no title bar; " << Describe(f);
  EXPECT_EQ(f->clientHeight, kWindowHeight);

  // The user moves it (i3 follows a floating window's own request); a few
  // ticks later it is still there.
  XMoveWindow(d, w, 200, 100);
  XSync(d, False);
  std::optional<Frame> moved;
  ASSERT_TRUE(WaitFor([&] {
    moved = OuterFrameOf(d, w);
    return moved && moved->left != f->left && moved->bottom != f->bottom;
  })) << Describe(moved);
  const std::size_t ticks = run_.Ticks();
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), ticks + 3));
  std::optional<Frame> later = OuterFrameOf(d, w);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->left, moved->left);
  EXPECT_EQ(later->top, moved->top);
  EXPECT_EQ(run_.Stderr(), "");
}

// Started at 90 °C (passive trip 85) under openbox: a client watching the
// program's window, as a task bar does, sees its WM_HINTS change to urgent
// after the window is mapped, not only a window that was urgent from the
// start.
TEST_F(DesktopsE2eTest, StartedHotUnderOpenboxTheUrgencyHintChangesAfterTheMap) {
  if (!Installed(OPENBOX_PROGRAM)) GTEST_SKIP() << "openbox is not installed";
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, 640, 480)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  std::unique_ptr<Child> openbox = StartOpenbox(x.Name(), run_.Dir());
  ASSERT_TRUE(WaitFor([&] { return ManagerRuns(d); })) << ReadFile(run_.Dir() / "openbox.err");
  // The watcher: every new top-level window's properties and mapping.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  AddZone(90000, 100000, 85000);

  struct Seen {
    Window window;
    bool map;     // else a change of WM_HINTS
    bool urgent;  // the hint as read then
  };
  std::vector<Seen> seen;
  auto urgent = [&](Window w) {
    XWMHints* hints = XGetWMHints(d, w);
    const bool on = hints && (hints->flags & XUrgencyHint);
    if (hints) XFree(hints);
    return on;
  };
  auto watch = [&] {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == CreateNotify) {
        XSelectInput(d, ev.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
      } else if (ev.type == MapNotify && ev.xmap.event == ev.xmap.window) {
        seen.push_back({ev.xmap.window, true, urgent(ev.xmap.window)});
      } else if (ev.type == PropertyNotify && ev.xproperty.atom == XA_WM_HINTS) {
        seen.push_back({ev.xproperty.window, false, urgent(ev.xproperty.window)});
      }
    }
  };
  run_.Start({.env = {"DISPLAY=" + x.Name()}});
  Window w = 0;
  auto urgentAfterTheMap = [&] {
    bool mapped = false;
    for (const Seen& s : seen) {
      if (s.window != w) continue;
      if (s.map) mapped = true;
      if (!s.map && mapped && s.urgent) return true;
    }
    return false;
  };
  auto timeline = [&] {
    std::string text;
    for (const Seen& s : seen)
      if (s.window == w) text += std::string(s.map ? " map" : " hints") + (s.urgent ? "(urgent)" : "(clear)");
    return text;
  };
  EXPECT_TRUE(WaitFor([&] {
    watch();
    if (!w) w = ProgramWindow(d, "90");
    return w && urgentAfterTheMap();
  })) << "seen:"
      << timeline();
  EXPECT_TRUE(urgent(w));
  // The window takes the call: no line in its stead.
  EXPECT_EQ(run_.Stderr().find("reached the passive"), std::string::npos) << run_.Stderr();
}

// GDK_SCALE=8 on 800 x 480 under openbox, and under i3 with its title bar:
// the scale is lowered until the frame with its title bar and borders (as
// the window manager reports them, or as its frame window shows them) and
// its distances from the edges fit, and the picture is drawn at that scale.
TEST_F(DesktopsE2eTest, TheScaleCountsTheDecorationsAndTheDistances) {
  struct Case {
    const char* name;
    const char* program;
  };
  const Case cases[] = {{"openbox", OPENBOX_PROGRAM}, {"i3", I3_PROGRAM}};
  const int screenWidth = 800, screenHeight = 480;
  AddZone(39500, 46000, 43000);  // the markers inside the picture, no attention
  std::string missing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Installed(c.program)) {
      missing += std::string(missing.empty() ? "" : ", ") + c.name;
      continue;
    }
    PrivateXServer x;
    if (!x.Start(run_.Dir(), XVFB_PROGRAM, screenWidth, screenHeight)) GTEST_SKIP() << "no Xvfb to run under";
    Display* d = x.Connection();
    std::unique_ptr<Child> manager =
        std::string(c.name) == "openbox" ? StartOpenbox(x.Name(), run_.Dir()) : StartI3(x.Name(), run_.Dir(), false);
    ASSERT_TRUE(WaitFor([&] { return ManagerRuns(d); })) << ReadFile(run_.Dir() / (std::string(c.name) + ".err"));
    run_.Start({.env = {"DISPLAY=" + x.Name(), "GDK_SCALE=8"}});
    Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return (w = ProgramWindow(d, "40")) != 0; })) << run_.Stderr();

    // The frame, and the largest scale at which it and its distances fit.
    std::optional<Frame> f, client;
    int scale = 8;
    auto fitted = [&] {
      const bool reported = LongProperty(d, w, "_NET_FRAME_EXTENTS").size() == 4;
      f = reported ? FrameOf(d, w) : OuterFrameOf(d, w);
      client = FrameOf(d, w);
      if (!f || !client) return false;
      const int decorationsWide = (f->right - f->left) - client->clientWidth;
      const int decorationsHigh = (f->bottom - f->top) - client->clientHeight;
      scale = 8;
      while (scale > 1 && ((kWindowX + kWindowWidth) * scale + decorationsWide > screenWidth ||
                           (kWindowY + kWindowHeight) * scale + decorationsHigh > screenHeight))
        --scale;
      return f->clientWidth == kWindowWidth * scale && f->left == kWindowX * scale &&
             screenHeight - f->bottom == kWindowY * scale && decorationsHigh > 0;
    };
    EXPECT_TRUE(WaitFor(fitted)) << Describe(f) << " at scale " << scale;
    ASSERT_TRUE(f);
    EXPECT_GE(f->top, 0);
    EXPECT_EQ(f->clientHeight, kWindowHeight * scale);
    EXPECT_LT(scale, 4) << "4 fits without the title bar; nothing to see";

    // Every picture pixel a scale x scale square.
    const int rowPixels = 64, width = kWindowWidth * scale, height = kWindowHeight * scale;
    std::vector<unsigned char> expected((kWindowHeight + 1 + 2) * rowPixels * 3 + 4);
    DrawThermometer(expected.data(), kWindowWidth + 1, kWindowHeight, 39.5, 46, 43);
    auto picture = [&](int px, int row) {
      const unsigned char* p = &expected[3 * (row * rowPixels + px)];
      return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    };
    std::string why;
    auto shown = [&] {
      XImage* image =
          XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
      if (!image) return false;
      bool same = true;
      for (int y = 0; y < height && same; ++y)
        for (int x = 0; x < width && same; ++x)
          if (const std::uint32_t got = XGetPixel(image, x, height - 1 - y) & 0xFFFFFF;
              got != picture(x / scale, y / scale)) {
            same = false;
            why = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got);
          }
      XDestroyImage(image);
      return same;
    };
    EXPECT_TRUE(WaitFor(shown)) << why;
    EXPECT_EQ(run_.Stderr(), "");
    run_.Stop();
  }
  if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
}

}  // namespace
