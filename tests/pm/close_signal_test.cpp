#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "pm_fixture.h"
#include "thread_in_call.h"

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
      if (msg == WM_TIMER && kalorvik::pmtest::TimerTicks() == 2) raise(signo);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    };
    RunLoop();
    EXPECT_EQ(Count(WM_CLOSE), 1u);
    EXPECT_EQ(Count(WM_TIMER), 2u);
  }
}

TEST_F(CloseSignal, SignalWakesALoopBlockedInPoll) {
  kalorvik::pmtest::UseRealClock();
  CreateFrame();
  std::thread killer([loop = gettid()] {
    kalorvik::testing::WaitUntilInCall(loop, {
#ifdef SYS_poll
                                                 SYS_poll,
#endif
                                                 SYS_ppoll});
    kill(getpid(), SIGTERM);
  });
  RunLoop();  // no timer: only the signal can end it
  killer.join();
  EXPECT_EQ(Count(WM_CLOSE), 1u);
  EXPECT_FALSE(kalorvik::pmtest::LoopStarved());
}

TEST_F(CloseSignal, HandlersStayAfterTerminate) {
  WinTerminate(hab);
  struct sigaction sa {};
  sigaction(SIGTERM, nullptr, &sa);
  EXPECT_NE(sa.sa_handler, SIG_DFL);
  EXPECT_EQ(sa.sa_flags & SA_RESTART, 0) << "a blocked write must give way to the signal";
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
  struct sigaction sa {};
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
  kalorvik::pmtest::UseRealClock();
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);
  WinStartTimer(hab, client, 0, 1000);
  kalorvik::pmtest::CloseAt(3050);
  RunLoop();
  EXPECT_EQ(Count(WM_TIMER), 3u);
  EXPECT_LE(kalorvik::pmtest::LoopWakeups(), 8u);
  RecordProperty("wakeups", static_cast<int>(kalorvik::pmtest::LoopWakeups()));
}

// What the process inherited, as a parent may leave it: each row runs in a
// fresh process of its own (the handlers are caught once per process).
struct Inherited {
  const char* what;
  bool ignoreHangup, blockClose, fewDescriptors;
};

bool Caught(int signo) {
  struct sigaction sa {};
  sigaction(signo, nullptr, &sa);
  return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

MRESULT CloseAtSecondTick(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_TIMER && kalorvik::pmtest::TimerTicks() == 2) raise(SIGTERM);
  // The close request must follow the signal, not come before or long after.
  if (msg == WM_CLOSE) std::_Exit(kalorvik::pmtest::TimerTicks() == 2 ? 0 : 7);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Exits 0 when the close signals are caught as they should be and SIGTERM
// becomes a close request; another status names what is wrong.
[[noreturn]] void StartWith(const Inherited& row) {
  if (row.ignoreHangup) signal(SIGHUP, SIG_IGN);
  if (row.blockClose) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
  }
  // The test controls first: the sanitizers check their objects, which
  // takes a descriptor.
  kalorvik::pmtest::Reset();
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit few{3, limit.rlim_max};  // below what is open: no pipe can be made
  if (row.fewDescriptors) setrlimit(RLIMIT_NOFILE, &few);
  HAB hab = WinInitialize(0);
  // The rest as before: the sanitizers' own checks need descriptors too.
  setrlimit(RLIMIT_NOFILE, &limit);
  if (!Caught(SIGTERM) || !Caught(SIGINT)) std::_Exit(2);
  struct sigaction hup {};
  sigaction(SIGHUP, nullptr, &hup);
  if (row.ignoreHangup ? hup.sa_handler != SIG_IGN : !Caught(SIGHUP)) std::_Exit(3);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  if (sigismember(&mask, SIGTERM) || sigismember(&mask, SIGINT)) std::_Exit(4);
  if (row.ignoreHangup) raise(SIGHUP);  // ignored: must not close
  WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, "WindowClass", CloseAtSecondTick, 0, 0);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SHELLPOSITION | FCF_TASKLIST;
  HWND client = NULLHANDLE;
  WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "WindowClass", "58", 0, NULLHANDLE, 0, &client);
  WinStartTimer(hab, client, 0, 1000);
  kalorvik::pmtest::CloseAt(60000);  // a close request not from the signal comes too late
  QMSG qmsg;
  while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
  std::_Exit(6);
}

TEST(CloseSignalInheritance, CaughtWhateverTheParentLeft) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Inherited rows[] = {
      {"default", false, false, false},
      {"SIGHUP ignored (nohup)", true, false, false},
      {"SIGTERM and SIGINT blocked", false, true, false},
  };
  for (const Inherited& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EXIT(StartWith(row), ::testing::ExitedWithCode(0), "");
  }
}

// Without a descriptor for the signal pipe the handlers still note the
// signal, standard error says what is missing, and the session runs on.
TEST(CloseSignalInheritance, TooFewDescriptorsIsSaidAndTheSessionRunsOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartWith({"few descriptors", false, false, true}), ::testing::ExitedWithCode(0),
              "no pipe for the close signals \\(Too many open files\\)");
}

}  // namespace
