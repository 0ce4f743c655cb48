/*
 * Checks how WinSetWindowPos moves, sizes, raises and refuses. Only the parts named by the SWP_
 * flags take effect. A change of place or size is first proposed through WM_ADJUSTWINDOWPOS, to
 * the frame and then, if its size changes, to the client, whose procedure may edit the proposal.
 * The pmtest records show the order of those proposals and count raises and title changes.
 */
#include "pm_fixture.h"

namespace {

using WindowPosition = PmTest;

TEST_F(WindowPosition, FirstPlacementPutsTheFrameWhereAskedWithTheClientSize) {
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  // The client area wanted, 60 - 10 = 50 wide and 120 - 20 = 100 high; WinCalcFrameRect turns it
  // into the frame rectangle that holds it.
  RECTL r{10, 20, 60, 120};
  ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
  ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 10, 20, r.xRight - r.xLeft, r.yTop - r.yBottom,
                              SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE));
  const auto f = kalorvik::pmtest::Window(frame);
  EXPECT_EQ(f.x, 10);
  EXPECT_EQ(f.y, 20);
  EXPECT_TRUE(f.visible);
  EXPECT_TRUE(f.active);
  EXPECT_EQ(kalorvik::pmtest::Calls(frame).raises, 1u);
  RECTL c{};
  ASSERT_TRUE(WinQueryWindowRect(client, &c));
  // The client's rectangle is in its own coordinates, so it starts at 0, 0 wherever the frame
  // stands.
  EXPECT_EQ(c.xLeft, 0);
  EXPECT_EQ(c.yBottom, 0);
  EXPECT_EQ(c.xRight, 50);
  EXPECT_EQ(c.yTop, 100);

  // Both heard of the change first, and the default left it alone.
  const auto adjusts = kalorvik::pmtest::AdjustWindowPosCalls();
  ASSERT_EQ(adjusts.size(), 2u);
  EXPECT_EQ(adjusts[0].hwnd, frame);
  EXPECT_EQ(adjusts[0].swp.x, 10);
  EXPECT_EQ(adjusts[0].swp.y, 20);
  EXPECT_EQ(adjusts[1].hwnd, client);
  EXPECT_EQ(adjusts[1].swp.cx, 50);
  EXPECT_EQ(adjusts[1].swp.cy, 100);
  EXPECT_EQ(adjusts[1].result, 0u);
  // The frame's proposal is in the record above but does not pass through Proc.
  EXPECT_EQ(Count(WM_ADJUSTWINDOWPOS), 1u);  // the client's procedure saw its own
}

TEST_F(WindowPosition, RaiseAloneKeepsPlaceAndSizeAndSendsNoAdjust) {
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  const auto before = kalorvik::pmtest::AdjustWindowPosCalls().size();
  // Without SWP_MOVE and SWP_SIZE the numbers 1, 1, 2, 2 are ignored. The first call had no
  // SWP_ZORDER, so this is the only raise.
  ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 1, 1, 2, 2, SWP_ZORDER));
  const auto f = kalorvik::pmtest::Window(frame);
  EXPECT_EQ(f.x, 10);
  EXPECT_EQ(f.cx, 50);
  EXPECT_EQ(f.cy, 100);
  EXPECT_EQ(kalorvik::pmtest::Calls(frame).raises, 1u);
  EXPECT_EQ(kalorvik::pmtest::AdjustWindowPosCalls().size(), before);
}

TEST_F(WindowPosition, MoveWithoutResizeLeavesTheClientAlone) {
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, NULLHANDLE, 0, 0, 50, 100, SWP_SIZE);
  const auto before = kalorvik::pmtest::AdjustWindowPosCalls().size();
  // SWP_SIZE is given but the size is the same, so one proposal is added, the frame's, and none
  // for the client.
  WinSetWindowPos(frame, NULLHANDLE, 300, 400, 50, 100, SWP_MOVE | SWP_SIZE);
  const auto adjusts = kalorvik::pmtest::AdjustWindowPosCalls();
  ASSERT_EQ(adjusts.size(), before + 1);
  EXPECT_EQ(adjusts.back().hwnd, frame);
}

TEST_F(WindowPosition, ProcedureMayChangeTheProposal) {
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    // mp1 points at the proposal itself, so writing to it changes what is applied: 100 was asked
    // for and the client gets 40.
    if (msg == WM_ADJUSTWINDOWPOS) static_cast<PSWP>(PVOIDFROMMP(mp1))->cy = 40;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  WinSetWindowPos(frame, NULLHANDLE, 0, 0, 50, 100, SWP_SIZE);
  EXPECT_EQ(kalorvik::pmtest::Window(client).cy, 40);
}

TEST_F(WindowPosition, BadSizesChangeNothing) {
  HWND client = NULLHANDLE;
  HWND frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, NULLHANDLE, 5, 6, 50, 100, SWP_SIZE | SWP_MOVE);
  struct Case {
    // Negative sizes and sizes far too large, one dimension at a time, so each must be checked by
    // itself.
    LONG cx, cy;
  } cases[] = {{-1, 100}, {50, -5}, {1 << 20, 100}, {50, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
    EXPECT_FALSE(WinSetWindowPos(frame, NULLHANDLE, 0, 0, c.cx, c.cy, SWP_SIZE));
    const auto f = kalorvik::pmtest::Window(frame);
    EXPECT_EQ(f.cx, 50);
    EXPECT_EQ(f.cy, 100);
  }
  // An empty client area is allowed.
  EXPECT_TRUE(WinSetWindowPos(frame, NULLHANDLE, 0, 0, 0, 0, SWP_SIZE));
  RECTL r{};
  WinQueryWindowRect(client, &r);
  EXPECT_EQ(r.xRight, 0);
  EXPECT_EQ(r.yTop, 0);
}

TEST_F(WindowPosition, TitleChangesOnlyWhenTheTextDoes) {
  HWND frame = CreateFrame();
  EXPECT_TRUE(WinSetWindowText(frame, "42"));
  EXPECT_TRUE(WinSetWindowText(frame, "42"));
  // From "58" to "42" and from "42" to "-0" are the two changes; the repeated "42" succeeds
  // without being one.
  EXPECT_TRUE(WinSetWindowText(frame, "-0"));
  const auto f = kalorvik::pmtest::Window(frame);
  EXPECT_EQ(f.title, "-0");
  EXPECT_EQ(kalorvik::pmtest::Calls(frame).titleChanges, 2u);
}

}  // namespace
