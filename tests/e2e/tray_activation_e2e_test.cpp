// A click in the panel's tray under a real window manager (openbox): the
// status item's Activate over the bus and a click on the XEmbed icon in
// trayer each make the window the active one and bring it into view, from
// behind another client's window and from iconified, although the manager
// decides the program's own requests for focus.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "notification_server.h"
#include "program_run.h"
#include "status_notifier_watcher.h"
#include "x_windows.h"

namespace {

using kalorvik::testing::Child;
using kalorvik::testing::Environment;
using kalorvik::testing::LongProperty;
using kalorvik::testing::ReadFile;
using kalorvik::testing::TextProperty;
using kalorvik::testing::WaitFor;

Window ActiveWindow(Display* d) {
  const std::vector<long> active = LongProperty(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : static_cast<Window>(active[0]);
}

bool Viewable(Display* d, Window w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// `upper` is stacked above `lower` by the window manager.
bool StackedAbove(Display* d, Window upper, Window lower) {
  const std::vector<long> stack = LongProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING");
  const auto at = [&](Window w) { return std::find(stack.begin(), stack.end(), static_cast<long>(w)); };
  return at(upper) != stack.end() && at(lower) != stack.end() && at(upper) > at(lower);
}

// A client message to the root, as EWMH and ICCCM ask of clients.
void AskManager(Display* d, Window w, const char* type, long first, long second = 0) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, type, False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = first;
  ev.xclient.data.l[1] = second;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XSync(d, False);
}

// The server's time now: the time of a property change on `w`, a window of
// the caller's own that selects PropertyChangeMask.
Time ServerTime(Display* d, Window w) {
  const Atom stamp = XInternAtom(d, "KALORVIK_TEST_STAMP", False);
  XChangeProperty(d, w, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent ev;
  XWindowEvent(d, w, PropertyChangeMask, &ev);
  return ev.xproperty.time;
}

// The icon docked in the system tray.
Window DockedIcon(Display* d) {
  const std::vector<Window> icons = kalorvik::testing::DockedTrayIcons(d);
  return icons.empty() ? 0 : icons.front();
}

class TrayActivationE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(OPENBOX_PROGRAM).empty()) GTEST_SKIP() << "openbox is not installed";
    run_.Tree().AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}}, "\\_TZ_.THM0");
    if (!x_.Start(run_.Dir(), XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
    d_ = x_.Connection();
    stamp_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d_, stamp_, PropertyChangeMask);
    const std::string home = (run_.Dir() / "home").string();
    std::filesystem::create_directories(home);
    openbox_.emplace(std::vector<std::string>{OPENBOX_PROGRAM, "--sm-disable"},
                     Environment({"DISPLAY=" + x_.Name(), "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                                  "XDG_DATA_HOME=" + home}),
                     run_.Dir(), run_.Dir() / "openbox.out", run_.Dir() / "openbox.err");
    ASSERT_TRUE(WaitFor([&] { return !LongProperty(d_, DefaultRootWindow(d_), "_NET_SUPPORTING_WM_CHECK").empty(); }))
        << ReadFile(run_.Dir() / "openbox.err");
  }

  // The program's window, managed by openbox.
  Window StartProgram(const std::vector<std::string>& env) {
    std::vector<std::string> all = env;
    all.push_back("DISPLAY=" + x_.Name());
    run_.Start({.env = all});
    Window w = 0;
    WaitFor([&] {
      for (long c : LongProperty(d_, DefaultRootWindow(d_), "_NET_CLIENT_LIST"))
        if (TextProperty(d_, static_cast<Window>(c), "_NET_WM_NAME") == "45") w = static_cast<Window>(c);
      return w != 0 && Viewable(d_, w);
    });
    return w;
  }

  // A window of the test's own, kept above others as the program's is, so
  // that it can cover it.
  Window OtherWindow() {
    const Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 300, 300, 0, 0, 0);
    const Atom above = XInternAtom(d_, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(d_, w, XInternAtom(d_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    XMapWindow(d_, w);
    XSync(d_, False);
    return w;
  }

  // `ask` brings the program's window forward from behind `other`, and
  // from iconified.
  void ExpectBroughtForward(Window program, const std::function<void()>& ask) {
    ASSERT_NE(program, 0u) << run_.Stderr();
    const Window other = OtherWindow();
    const auto forward = [&] {
      return ActiveWindow(d_) == program && Viewable(d_, program) && StackedAbove(d_, program, other);
    };
    // The other window active and on top, as a user's click on it makes it.
    ASSERT_TRUE(WaitFor([&] {
      AskManager(d_, other, "_NET_ACTIVE_WINDOW", 2, static_cast<long>(ServerTime(d_, stamp_)));
      return ActiveWindow(d_) == other && StackedAbove(d_, other, program);
    })) << "the test's window did not come on top";
    ask();
    EXPECT_TRUE(WaitFor(forward)) << "active: " << ActiveWindow(d_) << ", program " << program;

    AskManager(d_, program, "WM_CHANGE_STATE", IconicState);
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<long> state = LongProperty(d_, program, "WM_STATE");
      return !state.empty() && state[0] == IconicState && !Viewable(d_, program);
    })) << "openbox did not iconify the window";
    ask();
    EXPECT_TRUE(WaitFor(forward)) << "active: " << ActiveWindow(d_) << ", program " << program;
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-activate"};
  kalorvik::testing::PrivateXServer x_;
  Display* d_ = nullptr;
  Window stamp_ = 0;  // for the server's time
  std::optional<Child> openbox_;
};

TEST_F(TrayActivationE2eTest, TheStatusItemsActivateBringsTheWindowForward) {
  kalorvik::testing::PrivateSessionBus bus;
  if (!bus.Start(run_.Dir())) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  kalorvik::testing::ItemHost host;
  ASSERT_TRUE(host.Open(bus.Address()));
  kalorvik::testing::StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Start(bus.Address()));
  const Window program = StartProgram({"DBUS_SESSION_BUS_ADDRESS=" + bus.Address()});
  ASSERT_TRUE(WaitFor([&] { return watcher.Registered().size() == 1; })) << run_.Stderr();
  ExpectBroughtForward(program,
                       [&] { ASSERT_TRUE(host.Call(watcher.Registered()[0], "Activate", 5, 5)) << host.Failure(); });
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

TEST_F(TrayActivationE2eTest, AClickOnTheSystemTrayIconBringsTheWindowForward) {
  if (!*TRAYER_PROGRAM) GTEST_SKIP() << "no trayer";
  Child trayer({TRAYER_PROGRAM, "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"},
               Environment({"DISPLAY=" + x_.Name(), "HOME=" + run_.Dir().string()}), run_.Dir(),
               run_.Dir() / "trayer.out", run_.Dir() / "trayer.err");
  const Atom selection = XInternAtom(d_, "_NET_SYSTEM_TRAY_S0", False);
  ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(d_, selection) != None; })) << "trayer took no tray";
  // No session bus: the icon in the system tray stands in for the item.
  const Window program = StartProgram({});
  Window icon = 0;
  ASSERT_TRUE(WaitFor([&] { return (icon = DockedIcon(d_)) != 0; })) << "no icon in the tray\n" << run_.Stderr();
  ExpectBroughtForward(program, [&] {
    XEvent ev{};
    ev.xbutton.type = ButtonPress;
    ev.xbutton.window = icon;
    ev.xbutton.root = DefaultRootWindow(d_);
    ev.xbutton.button = Button1;
    ev.xbutton.time = ServerTime(d_, stamp_);
    ev.xbutton.same_screen = True;
    XSendEvent(d_, icon, False, ButtonPressMask, &ev);
    XSync(d_, False);
  });
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

}  // namespace
