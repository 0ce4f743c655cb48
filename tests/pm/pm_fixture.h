// A headless anchor block, queue and class whose window procedure a test
// can script, for the window-services tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics.h"
#include "platform_testing.h"
#include "window_services.h"

// One call of the window procedure, kept without its parameters.
struct Received {
  HWND hwnd;
  ULONG msg;
};

class PmTest : public ::testing::Test {
 protected:
  // Static because Proc is registered as a plain function and has no object to reach; SetUp
  // therefore has to clear both, or one test's script and messages would carry over into the next.
  static inline std::function<MRESULT(HWND, ULONG, MPARAM, MPARAM)> onMessage;
  static inline std::vector<Received> received;

  static MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Recorded before the script runs, so Count includes messages that a handler swallows.
    received.push_back({hwnd, msg});
    if (onMessage) return onMessage(hwnd, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }

  void SetUp() override {
    kalorvik::pmtest::Reset();
    onMessage = nullptr;
    received.clear();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, "WindowClass", Proc, 0, 0));
  }

  // SetUp's anchor block, queue and class on the driver the environment
  // picks and the real clock, for the tests of one driver; fails unless the
  // driver is `driver`.
  void SetUpOnDriver(const std::string& driver) {
    kalorvik::pmtest::Reset();
    kalorvik::pmtest::SelectDriver(kalorvik::pmtest::Driver::FromEnvironment);
    kalorvik::pmtest::UseRealClock();
    onMessage = nullptr;
    received.clear();
    hab = WinInitialize(0);
    ASSERT_EQ(kalorvik::pmtest::ActiveDriver(), driver);
    hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "WindowClass", Proc, 0, 0);
  }

  void TearDown() override {
    // The handler usually captures locals of the test body by reference, and those are gone by
    // now; it is dropped before Reset so that it cannot run again.
    onMessage = nullptr;
    kalorvik::pmtest::Reset();
  }

  HWND CreateFrame(ULONG style = 0, HWND* client = nullptr) {
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SHELLPOSITION | FCF_TASKLIST;
    // Taken in a local first, so callers may pass no client pointer.
    HWND c = NULLHANDLE;
    HWND f = WinCreateStdWindow(HWND_DESKTOP, style, &flags, "WindowClass", "58", 0, NULLHANDLE, 0, &c);
    if (client) *client = c;
    return f;
  }

  // Runs the loop as the program does; returns the messages dispatched.
  unsigned RunLoop() {
    QMSG qmsg;
    unsigned n = 0;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
      WinDispatchMsg(hab, &qmsg);
      ++n;
    }
    return n;
  }

  unsigned Count(ULONG msg) const {
    unsigned n = 0;
    for (const auto& r : received) n += r.msg == msg ? 1 : 0;
    return n;
  }

  HAB hab = NULLHANDLE;
  HMQ hmq = NULLHANDLE;
};
