/*
 * Follows windows from creation to destruction, and checks what remains after a creation that
 * fails. CreateFrame makes a frame and its client; the client's messages go to the fixture's Proc,
 * while the pmtest queries show the state that the window calls themselves do not return. A
 * destroyed or null handle must make each call fail quietly.
 */
#include "pm_fixture.h"

namespace {

using WindowLifecycle = PmTest;

TEST_F(WindowLifecycle, ClientProcessesCreateBeforeTheCallReturnsAndFrameStaysHidden) {
  HWND seenInCreate = NULLHANDLE;
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_CREATE) {
      seenInCreate = hwnd;
      // Creation may already use the window: a DC and a timer.
      EXPECT_NE(WinOpenWindowDC(hwnd), NULLHANDLE);
      EXPECT_NE(WinStartTimer(hab, hwnd, 0, 1000), 0u);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  ASSERT_NE(frame, NULLHANDLE);
  ASSERT_NE(client, NULLHANDLE);
  // The handle given to WM_CREATE is the one the caller receives later, so what the handler
  // attached to it stays valid.
  EXPECT_EQ(seenInCreate, client);

  const auto f = kalorvik::pmtest::Window(frame);
  EXPECT_TRUE(f.isFrame);
  EXPECT_EQ(f.client, client);
  EXPECT_EQ(f.title, "58");
  // The four FCF_ flags that CreateFrame combines.
  EXPECT_EQ(f.createFlags, 0x0C03u);
  EXPECT_FALSE(f.visible);
  const auto c = kalorvik::pmtest::Window(client);
  EXPECT_EQ(c.className, "WindowClass");
  EXPECT_EQ(c.frame, frame);
  EXPECT_EQ(Count(WM_CREATE), 1u);
  // The timer started inside WM_CREATE outlives the creation.
  EXPECT_EQ(kalorvik::pmtest::RunningTimers(), 1u);
}

TEST_F(WindowLifecycle, VisibleStyleShowsAtOnce) {
  HWND frame = CreateFrame(WS_VISIBLE);
  EXPECT_TRUE(kalorvik::pmtest::Window(frame).visible);
}

TEST_F(WindowLifecycle, CreationFailuresLeaveNoWindow) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* cls;
  } cases[] = {
      {"injected", [] { kalorvik::pmtest::FailWindowCreation(true); }, "WindowClass"},
      {"class unknown", [] {}, "NoSuchClass"},
      {"WM_CREATE refuses",
       [] {
         // A nonzero answer to WM_CREATE refuses the window; other messages get zero.
         onMessage = [](HWND, ULONG msg, MPARAM, MPARAM) { return msg == WM_CREATE ? MRFROMLONG(TRUE) : MRESULT{}; };
       },
       "WindowClass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Run again for each case, because the injected failure and the refusing handler of the
    // previous one would otherwise still be in force.
    SetUp();
    c.arrange();
    ULONG flags = 0x0C03;
    // A value that is not null, so the check below proves that the failed call cleared it.
    HWND client = 0xDEAD;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, c.cls, "58", 0, NULLHANDLE, 0, &client), NULLHANDLE);
    EXPECT_EQ(client, NULLHANDLE);
    EXPECT_EQ(kalorvik::pmtest::FirstFrame(), NULLHANDLE);
    EXPECT_EQ(kalorvik::pmtest::RunningTimers(), 0u);
  }
}

TEST_F(WindowLifecycle, DestroyedWindowIgnoresEverything) {
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  WinStartTimer(hab, client, 0, 100);
  // Still queued when the window goes; the empty loop at the end shows that it was dropped rather
  // than delivered.
  ASSERT_TRUE(WinPostMsg(client, WM_NULL, nullptr, nullptr));
  // Destroying the frame takes the client and its timer along. Proc sees one WM_DESTROY.
  ASSERT_TRUE(WinDestroyWindow(frame));
  EXPECT_EQ(Count(WM_DESTROY), 1u);
  EXPECT_FALSE(kalorvik::pmtest::Exists(frame));
  EXPECT_FALSE(kalorvik::pmtest::Exists(client));
  EXPECT_EQ(kalorvik::pmtest::RunningTimers(), 0u);

  // Emptied here so that whatever turns up afterwards must have come from a call on the dead
  // handles.
  received.clear();
  RECTL r{};
  EXPECT_FALSE(WinPostMsg(client, WM_TIMER, nullptr, nullptr));
  EXPECT_FALSE(WinSetWindowPos(frame, HWND_TOP, 1, 1, 2, 2, SWP_ZORDER));
  EXPECT_FALSE(WinSetWindowText(frame, "x"));
  EXPECT_FALSE(WinQueryWindowRect(client, &r));
  EXPECT_FALSE(WinDestroyWindow(frame));
  EXPECT_FALSE(WinStopTimer(hab, client, 0));
  // Built by hand, as a copy fetched before the destruction would be: dispatching it must not
  // reach Proc.
  QMSG stale{client, WM_TIMER, nullptr, nullptr, 0, {0, 0}, 0};
  WinDispatchMsg(hab, &stale);
  EXPECT_TRUE(received.empty());
  // Nothing left to wait for: the loop ends instead of hanging.
  EXPECT_EQ(RunLoop(), 0u);
  EXPECT_TRUE(kalorvik::pmtest::LoopStarved());
}

TEST_F(WindowLifecycle, NullAndZeroHandlesFail) {
  RECTL r{};
  EXPECT_FALSE(WinQueryWindowRect(NULLHANDLE, &r));
  EXPECT_FALSE(WinCalcFrameRect(NULLHANDLE, &r, FALSE));
  EXPECT_FALSE(WinSetWindowPos(NULLHANDLE, HWND_TOP, 0, 0, 1, 1, SWP_SIZE));
  EXPECT_FALSE(WinSetWindowText(NULLHANDLE, "x"));
  EXPECT_EQ(WinOpenWindowDC(NULLHANDLE), NULLHANDLE);
  EXPECT_EQ(WinStartTimer(hab, NULLHANDLE, 0, 10), 0u);
  EXPECT_FALSE(WinDestroyWindow(NULLHANDLE));
  // SetUp has already created this thread's queue.
  EXPECT_EQ(WinCreateMsgQueue(hab, 0), NULLHANDLE);  // one queue per thread
  EXPECT_FALSE(WinGetMsg(hab, nullptr, NULLHANDLE, 0, 0));
  EXPECT_EQ(WinDispatchMsg(hab, nullptr), nullptr);
  EXPECT_FALSE(WinTerminate(NULLHANDLE));
  // The handles from SetUp are still good after all the failed calls; the queue goes before its
  // anchor block.
  EXPECT_TRUE(WinDestroyMsgQueue(hmq));
  EXPECT_TRUE(WinTerminate(hab));
}

}  // namespace
