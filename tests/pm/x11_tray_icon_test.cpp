// The x11 driver's tray icon under an Xvfb of the test's own: docked in
// trayer (a real system tray), and with tray managers of the test's own that
// misbehave.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "program_process.h"
#include "scratch_directory.h"
#include "wait_for.h"

// After gtest: Xlib's macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11_driver.h"

namespace {

using kalorvik::pm::x11::X11Driver;
using kalorvik::testing::WaitFor;
using kalorvik::tray::Level;
using kalorvik::tray::TrayContent;

struct NullSink : kalorvik::pm::DriverSink {
  void CloseRequested(HWND) override {}
  void DisplayLost() override { lost = true; }
  void ForwardAsked(unsigned long userTime) override { forwardTimes.push_back(userTime); }
  bool lost = false;
  std::vector<unsigned long> forwardTimes;
};

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

// The largest picture the driver draws, as x11_tray_icon.cpp has it.
constexpr int kMaxDrawnSide = 256;

class X11TrayIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XVFB_PROGRAM[0] == '\0') GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server.Start(dir.Path(), XVFB_PROGRAM, 640, 480, 24)) << "Xvfb did not start";
    peer = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(IgnoreErrors);
    made = kalorvik::pm::CreateX11Driver(server.Name().c_str());
    ASSERT_NE(made, nullptr);
    driver = static_cast<X11Driver*>(made.get());
    selection = XInternAtom(peer, "_NET_SYSTEM_TRAY_S0", False);
  }
  void TearDown() override {
    trayer.reset();
    made.reset();
    if (peer) XCloseDisplay(peer);
  }

  // The driver handles what the server sent it.
  void Pump() {
    XSync(peer, False);
    driver->PumpEvents(sink);
  }
  // Waits for `condition`, the driver handling its events meanwhile.
  bool Until(const std::function<bool()>& condition) {
    return WaitFor([&] {
      Pump();
      usleep(2000);
      return condition();
    });
  }

  bool StartTrayer() {
    if (TRAYER_PROGRAM[0] == '\0') return false;
    trayer = std::make_unique<kalorvik::testing::Child>(
        std::vector<std::string>{TRAYER_PROGRAM, "--edge", "top", "--align", "left", "--widthtype", "request",
                                 "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"},
        kalorvik::testing::Environment({"DISPLAY=" + server.Name(), "HOME=" + dir.Path().string()}), dir.Path(),
        dir.Path() / "trayer.out", dir.Path() / "trayer.err");
    return WaitFor([&] { return XGetSelectionOwner(peer, selection) != None; });
  }

  bool Exists(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(peer, w, &a) != 0;
  }
  bool Viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(peer, w, &a) && a.map_state == IsViewable;
  }
  Window ParentOf(Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(peer, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    return parent;
  }
  // The icon window embedded by the selection's owner and on the screen.
  bool Embedded() {
    const Window icon = driver->tray.icon;
    return icon && driver->tray.embedded && ParentOf(icon) != DefaultRootWindow(peer) && Viewable(icon);
  }

  // What the screen shows where the icon is equals the picture at the size
  // the tray gave it (read from the root: it is on the screen, not only in
  // the window).
  bool ShowsOnScreen(const TrayContent& content) {
    const Window icon = driver->tray.icon;
    XWindowAttributes a{};
    if (!icon || !XGetWindowAttributes(peer, icon, &a) || a.map_state != IsViewable) return false;
    if (driver->tray.width != a.width || driver->tray.height != a.height) return false;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(peer, icon, DefaultRootWindow(peer), 0, 0, &x, &y, &child);
    const std::vector<std::uint32_t> expected = kalorvik::tray::DrawTrayPicture(content, a.width, a.height);
    // Digits there are to be seen, not only the background.
    if (std::count(expected.begin(), expected.end(), expected.front()) == static_cast<long>(expected.size()))
      return false;
    XImage* image = XGetImage(peer, DefaultRootWindow(peer), x, y, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool same = true;
    for (int row = 0; row < a.height && same; ++row)
      for (int column = 0; column < a.width && same; ++column)
        same = (XGetPixel(image, column, row) & 0xFFFFFF) == (expected[row * a.width + column] & 0xFFFFFF);
    XDestroyImage(image);
    return same;
  }

  kalorvik::testing::ScratchDirectory dir{"kalorvik-tray"};
  kalorvik::testing::PrivateXServer server;
  Display* peer = nullptr;
  std::unique_ptr<kalorvik::pm::DisplayDriver> made;
  X11Driver* driver = nullptr;
  NullSink sink;
  Atom selection = None;
  std::unique_ptr<kalorvik::testing::Child> trayer;
};

TEST_F(X11TrayIcon, TrayerEmbedsTheIconWithItsDigitsAndTheirChanges) {
  if (!StartTrayer()) GTEST_SKIP() << "trayer is not installed";
  const TrayContent normal{"45", Level::kNormal};
  EXPECT_TRUE(driver->ShowTrayIcon(normal));
  ASSERT_TRUE(Until([&] { return Embedded(); }));
  EXPECT_TRUE(Until([&] { return ShowsOnScreen(normal); }));

  const TrayContent critical{"105", Level::kCritical};
  driver->ShowTrayIcon(critical);
  EXPECT_TRUE(Until([&] { return ShowsOnScreen(critical); }));
  const TrayContent noSensor{"", Level::kNormal};
  driver->ShowTrayIcon(noSensor);
  EXPECT_TRUE(Until([&] { return ShowsOnScreen(noSensor); }));
}

TEST_F(X11TrayIcon, TheSameContentSendsNothingAndAnExposeBringsThePictureBack) {
  if (!StartTrayer()) GTEST_SKIP() << "trayer is not installed";
  const TrayContent content{"45", Level::kPassive};
  driver->ShowTrayIcon(content);
  ASSERT_TRUE(Until([&] { return Embedded() && ShowsOnScreen(content); }));

  // Painted over by someone else, it stays so while the content is the same.
  const Window icon = driver->tray.icon;
  GC gc = XCreateGC(peer, icon, 0, nullptr);
  XSetForeground(peer, gc, 0x0000FF);
  XFillRectangle(peer, icon, gc, 0, 0, 1000, 1000);
  XFreeGC(peer, gc);
  XSync(peer, False);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(driver->ShowTrayIcon(content));
    Pump();
  }
  XSync(driver->dpy, False);
  EXPECT_FALSE(ShowsOnScreen(content));

  XClearArea(peer, icon, 0, 0, 0, 0, True);
  EXPECT_TRUE(Until([&] { return ShowsOnScreen(content); }));
}

// A server that stops answering holds the icon back, not the caller: the
// owner's query gives up at its limit and is asked again later.
TEST_F(X11TrayIcon, AStoppedServerDelaysTheIconAndHoldsNothingUp) {
  if (!StartTrayer()) GTEST_SKIP() << "trayer is not installed";
  XSync(peer, False);
  ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
  const TrayContent content{"61", Level::kNormal};
  EXPECT_TRUE(driver->ShowTrayIcon(content));
  driver->PumpEvents(sink);
  EXPECT_EQ(driver->tray.icon, None);
  ASSERT_EQ(kill(server.Pid(), SIGCONT), 0);
  EXPECT_TRUE(Until([&] { return Embedded() && ShowsOnScreen(content); }));
  EXPECT_FALSE(sink.lost);
}

TEST_F(X11TrayIcon, FollowsTheTrayAwayAndBackAndStaysAwayOnceWithdrawn) {
  if (!StartTrayer()) GTEST_SKIP() << "trayer is not installed";
  const TrayContent content{"38", Level::kPassive};
  driver->ShowTrayIcon(content);
  ASSERT_TRUE(Until([&] { return Embedded(); }));
  const Window first = driver->tray.icon;

  // The tray ends: the icon is nowhere, not left on the root.
  trayer.reset();
  ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(peer, selection) == None; }));
  EXPECT_TRUE(Until([&] { return driver->tray.icon == None && !Exists(first); }));

  // A tray starts again: the icon comes back to it.
  ASSERT_TRUE(StartTrayer());
  ASSERT_TRUE(Until([&] { return Embedded(); }));
  EXPECT_TRUE(Until([&] { return ShowsOnScreen(content); }));

  // Withdrawn, it goes, and a new tray does not bring it back.
  const Window second = driver->tray.icon;
  driver->WithdrawTrayIcon();
  EXPECT_TRUE(Until([&] { return !Exists(second); }));
  trayer.reset();
  ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(peer, selection) == None; }));
  ASSERT_TRUE(StartTrayer());
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(driver->tray.icon, None);

  // Shown again, it is there again.
  driver->ShowTrayIcon(content);
  EXPECT_TRUE(Until([&] { return Embedded() && ShowsOnScreen(content); }));
}

// The click is the core's to act on (its records of the frame with it):
// the sink hears it once, with its time; other buttons are not a request.
TEST_F(X11TrayIcon, AClickIsToldToTheSinkWithItsTime) {
  if (!StartTrayer()) GTEST_SKIP() << "trayer is not installed";
  const HWND frame = 7;
  ASSERT_TRUE(driver->CreateWindow(frame, 0, 0, 30, 40, "frame"));
  driver->ShowTrayIcon({"45", Level::kNormal});
  ASSERT_TRUE(Until([&] { return Embedded(); }));

  const auto click = [&](unsigned button, Time time) {
    XEvent ev{};
    ev.xbutton.type = ButtonPress;
    ev.xbutton.window = driver->tray.icon;
    ev.xbutton.root = DefaultRootWindow(peer);
    ev.xbutton.button = button;
    ev.xbutton.time = time;
    ev.xbutton.same_screen = True;
    XSendEvent(peer, driver->tray.icon, False, ButtonPressMask, &ev);
  };
  click(Button3, 4321);
  click(Button1, 1234);
  ASSERT_TRUE(Until([&] { return !sink.forwardTimes.empty(); }));
  Pump();
  EXPECT_EQ(sink.forwardTimes, std::vector<unsigned long>{1234});
  // The driver alone shows nothing: the core asks it to.
  XSync(peer, False);
  EXPECT_FALSE(Viewable(driver->windows.at(frame).window));
}

// ---- Tray managers of the test's own ----

// Owns the screen's tray selection, says so on the root, and answers dock
// requests as told.
struct FakeManager {
  enum class Conduct { kNeverEmbeds, kSizeZero, kHuge, kDestroys, kPutsBackOnTheRoot };

  FakeManager(const std::string& display, Conduct c) : conduct(c) {
    dpy = XOpenDisplay(display.c_str());
    if (!dpy) return;
    const Window root = DefaultRootWindow(dpy);
    // Big enough for a huge icon, placed so that its middle is the screen's corner.
    const int side = conduct == Conduct::kHuge ? 10000 : 64;
    const int at = conduct == Conduct::kHuge ? -(10000 - kMaxDrawnSide) / 2 : 0;
    window = XCreateSimpleWindow(dpy, root, at, at, side, side, 0, 0, 0x808080);
    XMapWindow(dpy, window);
    opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(dpy, selection, window, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = root;
    ev.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = static_cast<long>(selection);
    ev.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(dpy, root, False, StructureNotifyMask, &ev);
    XSync(dpy, False);
  }
  ~FakeManager() {
    if (dpy) XCloseDisplay(dpy);
  }

  // Handles the dock requests that came.
  void Serve() {
    XSync(dpy, False);
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0) continue;
      const Window icon = static_cast<Window>(ev.xclient.data.l[2]);
      docked.push_back(icon);
      if (conduct == Conduct::kNeverEmbeds) continue;
      XReparentWindow(dpy, icon, window, 0, 0);
      XMapWindow(dpy, icon);
      if (conduct == Conduct::kSizeZero) {
        XEvent size{};
        size.xconfigure.type = ConfigureNotify;
        size.xconfigure.event = size.xconfigure.window = icon;
        size.xconfigure.width = size.xconfigure.height = 0;
        XSendEvent(dpy, icon, False, StructureNotifyMask, &size);
      } else if (conduct == Conduct::kHuge) {
        XResizeWindow(dpy, icon, 10000, 10000);
      } else if (conduct == Conduct::kDestroys) {
        XDestroyWindow(dpy, icon);
      } else if (conduct == Conduct::kPutsBackOnTheRoot) {
        XReparentWindow(dpy, icon, DefaultRootWindow(dpy), 0, 0);
      }
    }
    XSync(dpy, False);
  }

  Conduct conduct;
  Display* dpy = nullptr;
  Window window = 0;
  Atom opcode = None;
  std::vector<Window> docked;
};

TEST_F(X11TrayIcon, MisbehavingTraysCostOneLineAtMostAndNothingGrows) {
  struct Case {
    const char* name;
    FakeManager::Conduct conduct;
    std::size_t docks;  // windows the driver made for it
    bool embedded;
    int width, height;  // the icon's size as the driver keeps it
    bool saysSo;        // one line on standard error
  };
  const Case cases[] = {
      {"never embeds", FakeManager::Conduct::kNeverEmbeds, 1, false, 22, 22, false},
      {"says the size is 0", FakeManager::Conduct::kSizeZero, 1, true, 22, 22, false},
      {"makes it 10000 wide", FakeManager::Conduct::kHuge, 1, true, 10000, 10000, false},
      {"destroys it", FakeManager::Conduct::kDestroys, 3, false, 22, 22, true},
      {"puts it back on the root", FakeManager::Conduct::kPutsBackOnTheRoot, 3, false, 22, 22, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->WithdrawTrayIcon();
    driver->tray.complained = false;
    FakeManager manager(server.Name(), c.conduct);
    ASSERT_NE(manager.dpy, nullptr);
    ::testing::internal::CaptureStderr();
    const TrayContent content{"45", Level::kNormal};
    driver->ShowTrayIcon(content);
    EXPECT_TRUE(Until([&] {
      manager.Serve();
      return manager.docked.size() == c.docks && (driver->tray.icon != None) == !c.saysSo &&
             driver->tray.embedded == c.embedded && driver->tray.width == c.width && driver->tray.height == c.height;
    }));
    // Many more rounds change nothing.
    for (int i = 0; i < 50; ++i) {
      manager.Serve();
      Pump();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.docked.size(), c.docks);
    // Of the windows made, only the current icon is left.
    for (Window w : manager.docked) EXPECT_EQ(Exists(w), w == driver->tray.icon) << std::hex << w;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.saysSo ? 1 : 0) << err;
    if (c.saysSo) {
      EXPECT_NE(err.find("tray icon"), std::string::npos) << err;
    }
    EXPECT_FALSE(sink.lost);
    if (driver->tray.shown) {
      EXPECT_LE(driver->tray.shown->width, kMaxDrawnSide);
      EXPECT_LE(driver->tray.shown->height, kMaxDrawnSide);
    }
    if (c.conduct == FakeManager::Conduct::kHuge) {
      // The middle of the huge icon, at the screen's corner, shows the picture at its largest.
      const std::vector<std::uint32_t> expected = kalorvik::tray::DrawTrayPicture(content, 256, 256);
      XImage* image = XGetImage(peer, DefaultRootWindow(peer), 0, 0, 256, 256, AllPlanes, ZPixmap);
      ASSERT_NE(image, nullptr);
      int wrong = 0;
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
          wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != (expected[y * 256 + x] & 0xFFFFFF);
      XDestroyImage(image);
      EXPECT_EQ(wrong, 0);
    }
  }
  // The last manager ends: nothing of the icon is left.
  driver->WithdrawTrayIcon();
  Pump();
  EXPECT_EQ(driver->tray.icon, None);
}

}  // namespace
