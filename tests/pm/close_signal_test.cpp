#include <signal.h>
#include <unistd.h>

#include <thread>

#include "pm_fixture.h"

namespace {

using CloseSignal = PmTest;

TEST_F(CloseSignal, EachSignalBecomesACloseRequestOfTheFrame) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    SetUp();
    HWND client = NULLHANDLE;
    CreateFrame(0, &client);
    WinStartTimer(hab, client, 0, 1000);
    onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
      if (msg == WM_TIMER && pmtest::TimerTicks() == 2) raise(signo);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    };
    RunLoop();
    EXPECT_EQ(Count(WM_CLOSE), 1u);
    EXPECT_EQ(Count(WM_TIMER), 2u);
  }
}

TEST_F(CloseSignal, SignalWakesALoopBlockedInPoll) {
  pmtest::UseRealClock();
  CreateFrame();
  std::thread killer([] {
    usleep(50 * 1000);
    kill(getpid(), SIGTERM);
  });
  RunLoop();  // no timer: only the signal can end it
  killer.join();
  EXPECT_EQ(Count(WM_CLOSE), 1u);
  EXPECT_FALSE(pmtest::LoopStarved());
}

TEST_F(CloseSignal, DefaultDispositionComesBackAtTerminate) {
  WinTerminate(hab);
  struct sigaction sa{};
  sigaction(SIGTERM, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

// A second SIGTERM while the program tears down after the first must not
// kill it: it is already ending cleanly, with status 0.
TEST_F(CloseSignal, RepeatedSignalDuringShutdownIsHarmless) {
  CreateFrame();
  raise(SIGTERM);
  RunLoop();
  EXPECT_EQ(Count(WM_CLOSE), 1u);
  WinTerminate(hab);
  raise(SIGTERM);  // with the default disposition back, this would end the test
  struct sigaction sa{};
  sigaction(SIGTERM, nullptr, &sa);
  EXPECT_NE(sa.sa_handler, SIG_DFL);

  // The next session takes signals as close requests again.
  SetUp();
  CreateFrame();
  received.clear();
  raise(SIGINT);
  RunLoop();
  EXPECT_EQ(Count(WM_CLOSE), 1u);
}

// The loop with a real 1000 ms timer sleeps between ticks: over three
// seconds it wakes about three times, not thousands.
TEST_F(CloseSignal, IdleLoopWakesOncePerTick) {
  pmtest::UseRealClock();
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);
  WinStartTimer(hab, client, 0, 1000);
  pmtest::CloseAt(3050);
  RunLoop();
  EXPECT_EQ(Count(WM_TIMER), 3u);
  EXPECT_LE(pmtest::LoopWakeups(), 8u);
  RecordProperty("wakeups", static_cast<int>(pmtest::LoopWakeups()));
}

}  // namespace
