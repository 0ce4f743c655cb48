// The temperature in the panel's tray as a status notifier item: the built
// program on a private session bus with a watcher of the test's own, its
// properties read as a host reads them, its signals only on a change, its
// Activate, and its registration as watchers come and go.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "log_lines.h"
#include "notification_server.h"
#include "program_run.h"
#include "status_notifier_watcher.h"
#include "tray_picture.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::ItemHost;
using kalorvik::testing::ItemPixmap;
using kalorvik::testing::PrivateSessionBus;
using kalorvik::testing::ReadFile;
using kalorvik::testing::StatusNotifierWatcher;
using kalorvik::testing::WaitFor;
using kalorvik::tray::Level;
using kalorvik::tray::TrayContent;

constexpr int kSizes[] = {16, 22, 24, 32, 48};

// The icon as the item must give it: the shared picture, ARGB32 in network
// byte order, at every size.
std::vector<ItemPixmap> Expected(const TrayContent& content) {
  std::vector<ItemPixmap> pixmaps;
  for (const int size : kSizes) {
    ItemPixmap p{size, size, {}};
    for (const std::uint32_t px : kalorvik::tray::DrawTrayPicture(content, size, size)) {
      for (const int shift : {24, 16, 8, 0}) p.argb.push_back(static_cast<std::uint8_t>(px >> shift));
    }
    pixmaps.push_back(std::move(p));
  }
  return pixmaps;
}

::testing::AssertionResult Shows(const std::vector<ItemPixmap>& actual, const TrayContent& content) {
  const std::vector<ItemPixmap> expected = Expected(content);
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " pixmaps, not " << expected.size();
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i].width != expected[i].width || actual[i].height != expected[i].height)
      return ::testing::AssertionFailure() << "pixmap " << i << " is " << actual[i].width << "x" << actual[i].height;
    if (actual[i].argb != expected[i].argb)
      return ::testing::AssertionFailure() << "the " << expected[i].width << " px pixmap is not \"" << content.text
                                           << "\" at level " << static_cast<int>(content.level);
  }
  return ::testing::AssertionSuccess();
}

class TrayItemE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}}, "\\_TZ_.THM0");
  }

  // False (the test skipped) without dbus-daemon.
  bool StartBus() {
    if (!bus_.Start(run_.Dir())) return false;
    EXPECT_TRUE(host_.Open(bus_.Address()));
    return true;
  }

  kalorvik::testing::Child& StartProgram(std::vector<std::string> env = {}) {
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.Address());
    return run_.Start({.env = env});
  }

  bool LoadedBusLibrary() {
    return ReadFile("/proc/" + std::to_string(run_.Program().pid()) + "/maps").find("libsystemd") != std::string::npos;
  }
  std::size_t Seen(const StatusNotifierWatcher& w, const std::string& member) {
    std::size_t n = 0;
    for (const std::string& s : w.Signals()) n += s == member;
    return n;
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-tray"};
  PrivateSessionBus bus_;
  ItemHost host_;
};

// Registered after the first reading, with what a host reads; the trip
// changes the status, the icon's colour and the tooltip.
TEST_F(TrayItemE2eTest, TheItemIsRegisteredWithItsPropertiesAndFollowsTheTrips) {
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Start(bus_.Address()));
  kalorvik::testing::NotificationServer notifications;  // so that the notification has nothing to say
  ASSERT_TRUE(notifications.Start(bus_.Address()));
  StartProgram();
  ASSERT_TRUE(WaitFor([&] { return watcher.Registered().size() == 1; })) << run_.Stderr();
  const std::string item = watcher.Registered()[0];
  EXPECT_TRUE(LoadedBusLibrary()) << "the bus is opened at start for the item";

  EXPECT_EQ(host_.Text(item, "Category"), "Hardware") << host_.Failure();
  EXPECT_EQ(host_.Text(item, "Id"), "kalorvik");
  EXPECT_EQ(host_.Text(item, "Title"), "Kalorvik");
  EXPECT_EQ(host_.Text(item, "Status"), "Active");
  EXPECT_FALSE(host_.Flag(item, "ItemIsMenu"));
  EXPECT_EQ(host_.ToolTip(item),
            (std::pair<std::string, std::string>{"Kalorvik", "45 °C; passive cooling at 85 °C, critical at 100 °C"}));
  // The first reading's degrees, never the initial title's.
  EXPECT_TRUE(Shows(host_.Pixmaps(item, "IconPixmap"), {"45", Level::kNormal}));

  struct Step {
    const char* temp;
    const char* status;
    TrayContent icon;
    const char* toolTip;
  };
  const Step steps[] = {
      {"87000", "NeedsAttention", {"87", Level::kPassive}, "87 °C; passive cooling at 85 °C, critical at 100 °C"},
      {"101000", "NeedsAttention", {"101", Level::kCritical}, "101 °C; passive cooling at 85 °C, critical at 100 °C"},
      {"60000", "Active", {"60", Level::kNormal}, "60 °C; passive cooling at 85 °C, critical at 100 °C"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.temp);
    const std::size_t icons = Seen(watcher, "NewIcon");
    run_.Tree().SetZoneFile(0, "temp", std::string(step.temp) + "\n");
    ASSERT_TRUE(WaitFor([&] { return Seen(watcher, "NewIcon") > icons; })) << run_.Stderr();
    EXPECT_EQ(host_.Text(item, "Status"), step.status);
    EXPECT_TRUE(Shows(host_.Pixmaps(item, "IconPixmap"), step.icon));
    EXPECT_EQ(host_.ToolTip(item).second, step.toolTip);
  }
  EXPECT_EQ(Seen(watcher, "NewStatus"), 2u) << "on the trip and back below it";
  EXPECT_EQ(Seen(watcher, "NewToolTip"), 3u);
  // Answered, and doing nothing headless.
  for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu"})
    EXPECT_TRUE(host_.Call(item, method, 10, 10)) << host_.Failure();
  ASSERT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  EXPECT_EQ(run_.Stderr(),
            "kalorvik: no display; running without a window\n"
            "kalorvik: 87.0 C reached the passive cooling temperature 85.0 C\n"
            "kalorvik: 101.0 C reached the critical temperature 100.0 C\n"
            "kalorvik: 60.0 C is below the critical temperature 100.0 C again\n"
            "kalorvik: 60.0 C is below the passive cooling temperature 85.0 C again\n");
}

// What the item shows changes only with the whole degrees or the level: a
// steady temperature, or one that moves by tenths, sends nothing on the bus.
TEST_F(TrayItemE2eTest, ASteadyTemperatureSendsNothing) {
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Start(bus_.Address()));
  StartProgram();
  ASSERT_TRUE(WaitFor([&] { return watcher.Registered().size() == 1; })) << run_.Stderr();
  ASSERT_TRUE(run_.WaitForMoreTicks(3)) << run_.Stderr();
  run_.Tree().SetZoneFile(0, "temp", "45400\n");
  ASSERT_TRUE(run_.WaitForMoreTicks(3)) << run_.Stderr();
  EXPECT_EQ(watcher.Signals(), std::vector<std::string>{});
  run_.Tree().SetZoneFile(0, "temp", "46000\n");
  ASSERT_TRUE(WaitFor([&] { return watcher.Signals().size() >= 2; })) << run_.Stderr();
  ASSERT_TRUE(run_.WaitForMoreTicks(2)) << run_.Stderr();
  EXPECT_EQ(watcher.Signals(), (std::vector<std::string>{"NewIcon", "NewToolTip"}));
  ASSERT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

// A watcher that appears later takes the item; one that restarts takes it
// again; with KALORVIK_TRAY=off nobody is offered one and nothing is loaded.
TEST_F(TrayItemE2eTest, EachWatcherThatComesTakesTheItemUnlessTheTrayIsOff) {
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  StartProgram();
  ASSERT_TRUE(run_.WaitForMoreTicks(2)) << run_.Stderr();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.Start(bus_.Address()));
    ASSERT_TRUE(WaitFor([&] { return watcher.Registered().size() == 1; })) << run_.Stderr();
    EXPECT_EQ(host_.Text(watcher.Registered()[0], "Id"), "kalorvik") << host_.Failure();
  }
  ASSERT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  EXPECT_EQ(run_.Stderr().find("no tray item"), std::string::npos) << run_.Stderr();

  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Start(bus_.Address()));
  StartProgram({"KALORVIK_TRAY=off"});
  ASSERT_TRUE(run_.WaitForMoreTicks(3)) << run_.Stderr();
  EXPECT_TRUE(watcher.Registered().empty());
  EXPECT_FALSE(LoadedBusLibrary());
  ASSERT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

// Activate shows, raises and focuses the window under X.
TEST_F(TrayItemE2eTest, ActivateBringsTheWindowForward) {
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  kalorvik::testing::PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Start(bus_.Address()));
  StartProgram({"DISPLAY=" + x.Name()});
  ASSERT_TRUE(WaitFor([&] { return watcher.Registered().size() == 1; })) << run_.Stderr();
  Display* d = x.Connection();
  Window program = 0;
  ASSERT_TRUE(WaitFor([&] { return (program = kalorvik::testing::MappedTopLevel(d, "45")) != 0; }));
  // Another window of the test's own takes the focus.
  const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  const auto focus = [&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    return w;
  };
  ASSERT_TRUE(WaitFor([&] {
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    XSync(d, False);
    return focus() == other;
  }));
  ASSERT_TRUE(host_.Call(watcher.Registered()[0], "Activate", 5, 5)) << host_.Failure();
  EXPECT_TRUE(WaitFor([&] { return focus() == program; })) << "focus is on " << focus();
  ASSERT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

// Under X with a system tray (trayer): the driver's icon is docked while no
// watcher has the item; a watcher that comes takes over and the icon goes;
// when the watcher goes the icon comes back. Never both at once.
TEST_F(TrayItemE2eTest, TheSystemTrayIconStandsInWhileNoWatcherHasTheItem) {
  if (!*TRAYER_PROGRAM) GTEST_SKIP() << "no trayer";
  if (!StartBus()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  kalorvik::testing::PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
  kalorvik::testing::Child trayer(
      {TRAYER_PROGRAM, "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "32", "--SetDockType",
       "false", "--SetPartialStrut", "false"},
      kalorvik::testing::Environment({"DISPLAY=" + x.Name(), "HOME=" + run_.Dir().string()}), run_.Dir(),
      run_.Dir() / "trayer.out", run_.Dir() / "trayer.err");
  ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(d, selection) != None; })) << "trayer took no tray";
  const auto docked = [&] { return kalorvik::testing::DockedTrayIcons(d).size(); };
  StartProgram({"DISPLAY=" + x.Name()});
  ASSERT_TRUE(WaitFor([&] { return docked() == 1; })) << "no icon in the system tray\n" << run_.Stderr();

  auto watcher = std::make_unique<StatusNotifierWatcher>();
  ASSERT_TRUE(watcher->Start(bus_.Address()));
  ASSERT_TRUE(WaitFor([&] { return watcher->Registered().size() == 1 && docked() == 0; }))
      << "the system tray's icon stayed beside the item";
  ASSERT_TRUE(run_.WaitForMoreTicks(2)) << run_.Stderr();
  EXPECT_EQ(docked(), 0u);

  watcher.reset();
  EXPECT_TRUE(WaitFor([&] { return docked() == 1; })) << "the icon did not come back\n" << run_.Stderr();
  ASSERT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

}  // namespace
