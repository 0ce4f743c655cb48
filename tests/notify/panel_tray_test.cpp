// Where the panel's tray shows the temperature: the status item while a
// watcher has it, the driver's own icon otherwise, never both; repainted only
// when what it shows changes. A driver of the test's own records what it is
// asked.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "notification_server.h"
#include "notify_control.h"
#include "panel_tray.h"
#include "platform_testing.h"
#include "pm_core.h"
#include "scratch_directory.h"
#include "status_notifier_watcher.h"
#include "wait_for.h"

namespace {

using kalorvik::testing::WaitFor;
using kalorvik::tray::TrayContent;

// "show 45" or "withdraw", in the order asked.
std::vector<std::string>* asked = nullptr;

class TrayDriver final : public kalorvik::pm::DisplayDriver {
 public:
  const char* Name() const override { return "headless"; }
  bool ShowTrayIcon(const TrayContent& content) override {
    asked->push_back("show " + content.text);
    return true;
  }
  void WithdrawTrayIcon() override { asked->push_back("withdraw"); }
};

const char* trayVariable = nullptr;
const char* Environment(const char* name) {
  return std::strcmp(name, "KALORVIK_TRAY") == 0 ? trayVariable : nullptr;
}

class PanelTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kalorvik::pmtest::Reset();
    asked = &asked_;
    trayVariable = nullptr;
    kalorvik::pm::Core().driver = std::make_unique<TrayDriver>();
    kalorvik::pm::Core().environment = Environment;
  }
  void TearDown() override {
    kalorvik::pmtest::Reset();
    asked = nullptr;
  }

  // The bus's work done until `condition` holds, as the loop would do it.
  bool Until(const std::function<bool()>& condition) {
    return WaitFor([&] {
      kalorvik::notify::NotificationsSettled();
      return condition();
    });
  }
  // Some turns of the bus with nothing expected to change.
  void Turns() {
    for (int i = 0; i < 20; ++i) kalorvik::pmtest::NotificationsSettled();
    Until([] { return true; });
  }

  kalorvik::testing::ScratchDirectory dir_{"kalorvik-panel-tray"};
  std::vector<std::string> asked_;
};

TEST_F(PanelTrayTest, WithoutABusTheDriversIconShowsEachChangeOnce) {
  PanelTrayUpdate("45", PT_NORMAL, 85.0, 100.0);
  PanelTrayUpdate("45", PT_NORMAL, 85.0, 100.0);
  PanelTrayUpdate("87", PT_PASSIVE, 85.0, 100.0);
  PanelTrayUpdate("87", PT_PASSIVE, 85.0, 100.0);
  PanelTrayUpdate(nullptr, PT_NORMAL, 0.0, 0.0);
  EXPECT_EQ(asked_, (std::vector<std::string>{"show 45", "show 87", "show "}));
}

TEST_F(PanelTrayTest, OffShowsNothingAnywhere) {
  trayVariable = "off";
  PanelTrayUpdate("45", PT_NORMAL, 85.0, 100.0);
  PanelTrayUpdate("87", PT_PASSIVE, 85.0, 100.0);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(PanelTrayTest, AnyOtherValueLeavesItOn) {
  trayVariable = "no";
  PanelTrayUpdate("45", PT_NORMAL, 85.0, 100.0);
  EXPECT_EQ(asked_, std::vector<std::string>{"show 45"});
}

// A watcher takes over from the driver's icon, and gives it back when it goes.
TEST_F(PanelTrayTest, AWatcherTakesOverAndGivesBackTheDriversIcon) {
  kalorvik::testing::PrivateSessionBus bus;
  if (!bus.Start(dir_.Path())) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  kalorvik::pmtest::UseSessionBus(bus.Address());
  PanelTrayUpdate("45", PT_NORMAL, 85.0, 100.0);
  EXPECT_TRUE(asked_.empty()) << "nothing until it is known whether a watcher is there";
  ASSERT_TRUE(Until([&] { return asked_.size() == 1; }));
  EXPECT_EQ(asked_, std::vector<std::string>{"show 45"}) << "no watcher: the driver's icon";

  auto watcher = std::make_unique<kalorvik::testing::StatusNotifierWatcher>();
  ASSERT_TRUE(watcher->Start(bus.Address()));
  ASSERT_TRUE(Until([&] { return asked_.size() == 2; }));
  EXPECT_EQ(asked_.back(), "withdraw");
  PanelTrayUpdate("46", PT_NORMAL, 85.0, 100.0);
  Turns();
  EXPECT_EQ(asked_.size(), 2u) << "the item shows it, not the driver";

  watcher.reset();
  ASSERT_TRUE(Until([&] { return asked_.size() == 3; }));
  EXPECT_EQ(asked_.back(), "show 46");
}

}  // namespace
