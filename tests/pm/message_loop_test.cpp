/*
 * Drives the message loop with posted messages and timers on a clock that moves only by program,
 * so tick times can be compared exactly. A message goes from the queue through RunLoop to the
 * fixture's Proc, which records it and hands it to onMessage when a test has set one. Handlers
 * pass everything on to WinDefWindowProc, since its treatment of WM_CLOSE is what ends the loop.
 */
#include "pm_fixture.h"

namespace {

using MessageLoop = PmTest;

TEST_F(MessageLoop, CloseRequestReachesClientAndDefaultProcessingEndsTheLoop) {
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  ASSERT_TRUE(WinPostMsg(frame, WM_CLOSE, nullptr, nullptr));
  // One message is dispatched, the WM_CLOSE itself; whatever then makes WinGetMsg return false is
  // not counted.
  EXPECT_EQ(RunLoop(), 1u);
  ASSERT_EQ(Count(WM_CLOSE), 1u);
  EXPECT_FALSE(kalorvik::pmtest::LoopStarved());
  QMSG q;
  // The queue is empty again; nothing keeps it going.
  EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
  // LoopStarved tells the two endings apart: false after a close, true when nothing is left that
  // could ever produce a message.
  EXPECT_TRUE(kalorvik::pmtest::LoopStarved());
  (void)client;
}

TEST_F(MessageLoop, TimerTicksOnTheVirtualClockUntilTheStopper) {
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);
  std::vector<std::uint64_t> at;
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_TIMER) at.push_back(kalorvik::pmtest::Now());
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  // Id 0 leaves the choice of an id to the call; a returned 0 would mean failure.
  const ULONG id = WinStartTimer(hab, client, 0, 1000);
  ASSERT_NE(id, 0u);
  kalorvik::pmtest::CloseAfterTicks(3);
  RunLoop();
  EXPECT_EQ(at, (std::vector<std::uint64_t>{1000, 2000, 3000}));
  EXPECT_EQ(Count(WM_CLOSE), 1u);
}

TEST_F(MessageLoop, LateLoopSeesOneTimerMessagePerTimer) {
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);
  const ULONG a = WinStartTimer(hab, client, 0, 100);
  const ULONG b = WinStartTimer(hab, client, 7, 250);
  EXPECT_NE(a, b);
  kalorvik::pmtest::AdvanceClock(1000);  // ten and four periods pass unattended
  // The next ticks would fall at 1100 and 1250, so closing at 1001 leaves just the two overdue
  // messages to be seen.
  kalorvik::pmtest::CloseAt(1001);
  std::vector<ULONG> ids;
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_TIMER) ids.push_back(LONGFROMMP(mp1));
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  RunLoop();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], a);
  EXPECT_EQ(ids[1], 7u);
}

TEST_F(MessageLoop, TimerRestartsAtANewIntervalAndStopsOnce) {
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);
  std::vector<std::uint64_t> at;
  ULONG id = WinStartTimer(hab, client, 0, 1000);
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_TIMER) {
      at.push_back(kalorvik::pmtest::Now());
      if (at.size() == 1) {
        EXPECT_TRUE(WinStopTimer(hab, hwnd, id));
        EXPECT_FALSE(WinStopTimer(hab, hwnd, id));  // stopped twice: no effect
        // id is captured by reference, so the restart replaces the value the test holds.
        id = WinStartTimer(hab, hwnd, 0, 10000);
      }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  kalorvik::pmtest::CloseAfterTicks(3);
  RunLoop();
  // The first tick comes at 1000; the restart there with 10000 gives 11000 and 21000.
  EXPECT_EQ(at, (std::vector<std::uint64_t>{1000, 11000, 21000}));
  const auto events = kalorvik::pmtest::TimerEvents();
  // Start, stop, refused stop, start: the refused one is logged too, with ok false.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].interval, 1000u);
  EXPECT_EQ(events[1].kind, kalorvik::pmtest::TimerEvent::Stop);
  EXPECT_TRUE(events[1].ok);
  EXPECT_FALSE(events[2].ok);
  EXPECT_EQ(events[3].interval, 10000u);
  EXPECT_EQ(kalorvik::pmtest::RunningTimers(), 1u);
}

TEST_F(MessageLoop, StartingARunningTimerAgainRestartsIt) {
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);
  ASSERT_EQ(WinStartTimer(hab, client, 5, 1000), 5u);
  kalorvik::pmtest::AdvanceClock(900);
  // Restarted at 900 with 300, the timer is due at 1200; the old setting would have fired at 1000.
  ASSERT_EQ(WinStartTimer(hab, client, 5, 300), 5u);
  EXPECT_EQ(kalorvik::pmtest::RunningTimers(), 1u);
  kalorvik::pmtest::CloseAfterTicks(1);
  std::uint64_t at = 0;
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_TIMER) at = kalorvik::pmtest::Now();
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  RunLoop();
  EXPECT_EQ(at, 1200u);
}

TEST_F(MessageLoop, DefaultProcessingResults) {
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);
  SWP swp{};
  EXPECT_EQ(WinDefWindowProc(client, WM_ADJUSTWINDOWPOS, MPFROMP(&swp), nullptr), nullptr);
  EXPECT_EQ(WinDefWindowProc(client, WM_ERASEBACKGROUND, nullptr, nullptr), nullptr);
  EXPECT_EQ(WinDefWindowProc(client, WM_MSGBOXDISMISS, nullptr, nullptr), nullptr);
  EXPECT_EQ(RunLoop(), 0u);  // none of them posted anything
}

}  // namespace
