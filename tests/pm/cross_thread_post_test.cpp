// WinPostMsg and WinAlarm from other threads while the loop runs: every
// message arrives once, in each thread's order, and a loop with nothing
// else to wait for wakes for them.
#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

#include "pm_fixture.h"

namespace {

using CrossThreadPost = PmTest;

// A message of the test's own, above the platform's.
constexpr ULONG kPosted = 0x1001;

TEST_F(CrossThreadPost, EveryPostArrivesOnceInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr long kPerThread = 5000;
  kalorvik::pmtest::UseRealClock();
  // No timer: only the posts can wake the loop. The close is a safety net.
  kalorvik::pmtest::CloseAt(30000);
  HWND client = NULLHANDLE;
  CreateFrame(0, &client);

  std::vector<long> next(kThreads, 0);
  long arrived = 0;
  bool inOrder = true;
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg != kPosted) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    const auto thread = reinterpret_cast<std::intptr_t>(mp1);
    const auto sequence = reinterpret_cast<std::intptr_t>(mp2);
    inOrder = inOrder && sequence == next[thread];
    next[thread] = sequence + 1;
    if (++arrived == kThreads * kPerThread) WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
    return nullptr;
  };

  std::atomic<long> alarms{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (long i = 0; i < kPerThread; ++i) {
        // A full queue refuses; the poster tries again once the loop drained some.
        while (!WinPostMsg(client, kPosted, reinterpret_cast<MPARAM>(std::intptr_t{t}),
                           reinterpret_cast<MPARAM>(std::intptr_t{i})))
          sched_yield();
        if (i % 1000 == 0 && WinAlarm(HWND_DESKTOP, WA_ERROR)) ++alarms;
      }
    });
  }
  RunLoop();
  for (auto& p : posters) p.join();

  EXPECT_EQ(arrived, kThreads * kPerThread);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(alarms.load(), kThreads * (kPerThread / 1000));
  EXPECT_EQ(kalorvik::pmtest::Alarms().size(), static_cast<std::size_t>(alarms.load()));
  EXPECT_LT(kalorvik::pmtest::Now(), 30000u) << "the loop slept through the posts";
}

TEST_F(CrossThreadPost, AnotherThreadCannotPostToADestroyedWindow) {
  HWND client = NULLHANDLE;
  const HWND frame = CreateFrame(0, &client);
  ASSERT_TRUE(WinDestroyWindow(frame));
  BOOL posted = TRUE;
  std::thread([&] { posted = WinPostMsg(client, kPosted, nullptr, nullptr); }).join();
  EXPECT_FALSE(posted);
}

}  // namespace
