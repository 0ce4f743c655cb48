// The list of display drivers and the chooser, in process under an Xvfb of
// the test's own: names, the order tried, and a client library that cannot
// be loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_list.h"
#include "platform_testing.h"
#include "program_process.h"
#include "scratch_directory.h"

namespace {

class DriverList : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XVFB_PROGRAM[0] == '\0') GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server.Start(dir.Path(), XVFB_PROGRAM)) << "Xvfb did not start";
    setenv("DISPLAY", server.Name().c_str(), 1);
    kalorvik::pmtest::Reset();
    kalorvik::pmtest::SelectDriver(kalorvik::pmtest::Driver::FromEnvironment);
  }
  void TearDown() override {
    kalorvik::pmtest::Reset();
    unsetenv("DISPLAY");
    unsetenv("KALORVIK_DRIVER");
  }

  // The driver WinInitialize picks, the platform ended again after.
  std::string Chosen() {
    HAB hab = WinInitialize(0);
    std::string name = kalorvik::pmtest::ActiveDriver();
    WinTerminate(hab);
    return name;
  }

  kalorvik::testing::ScratchDirectory dir{"kalorvik-drivers"};
  kalorvik::testing::PrivateXServer server;
};

// Under an X server, x11 and headless start; every driver that starts says
// the name it is listed under.
TEST_F(DriverList, EachDriverStartsUnderItsOwnNameAndHeadlessComesLast) {
  std::vector<std::string> names, started;
  for (const kalorvik::pm::DriverEntry& entry : kalorvik::pm::DriverList()) {
    SCOPED_TRACE(entry.name);
    names.push_back(entry.name);
    std::string why;
    if (std::unique_ptr<kalorvik::pm::DisplayDriver> driver = entry.create(why)) {
      EXPECT_STREQ(driver->Name(), entry.name);
      started.push_back(entry.name);
    }
  }
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.back(), "headless");
  EXPECT_EQ(names[names.size() - 2], "x11");
  EXPECT_EQ(std::count(started.begin(), started.end(), "x11"), 1);
  EXPECT_EQ(std::count(started.begin(), started.end(), "headless"), 1);
}

TEST_F(DriverList, WithoutItsClientLibraryX11GivesWayToHeadless) {
  struct Case {
    const char* driverVariable;  // null: unset
    bool libraryLoads;
    const char* chosen;
  };
  const Case cases[] = {
      {nullptr, true, "x11"},       {"x11", true, "x11"},       {"", true, "x11"},
      {nullptr, false, "headless"}, {"x11", false, "headless"}, {"headless", true, "headless"},
      {"nosuch", true, "headless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driverVariable ? c.driverVariable : "(unset)") +
                 (c.libraryLoads ? "" : ", libX11 refused"));
    kalorvik::pmtest::Reset();
    kalorvik::pmtest::SelectDriver(kalorvik::pmtest::Driver::FromEnvironment);
    if (c.driverVariable)
      setenv("KALORVIK_DRIVER", c.driverVariable, 1);
    else
      unsetenv("KALORVIK_DRIVER");
    if (!c.libraryLoads) kalorvik::pmtest::FailLibraryLoad("libX11.so.6");
    EXPECT_EQ(Chosen(), c.chosen);
  }
}

// A test that wants headless gets it whatever the environment says.
TEST_F(DriverList, TheTestControlsHeadlessHoldsAgainstKalorvikDriver) {
  kalorvik::pmtest::Reset();
  setenv("KALORVIK_DRIVER", "x11", 1);
  EXPECT_EQ(Chosen(), "headless");
}

}  // namespace
