/*
 * Checks what the info block calls report per thread, how an injected failure behaves, and that
 * sleeping moves only a virtual clock; each test calls Reset first because it reads counters or
 * ids that earlier calls would have changed.
 */
#include <thread>

#include "kernel.h"
#include "platform_testing.h"
#include <gtest/gtest.h>

namespace {

struct Ids {
  ULONG slot = 0, tid = 0;
};

Ids Query() {
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  EXPECT_EQ(DosGetInfoBlocks(&tib, &pib), 0u);
  // A failed query yields slot 0 and tid 0, so nothing null is dereferenced.
  if (!tib || !tib->tib_ptib2 || !pib) return {};
  return {tib->tib_ordinal, tib->tib_ptib2->tib2_ultid};
}

TEST(InfoBlocks, SlotIsStablePerThreadAndDistinctBetweenThreads) {
  kalorvik::pmtest::Reset();
  const Ids a = Query(), b = Query();
  EXPECT_EQ(a.slot, b.slot);
  EXPECT_EQ(a.tid, 1u);
  Ids other;
  // join() completes the write to other before it is compared.
  std::thread([&] { other = Query(); }).join();
  EXPECT_NE(other.slot, a.slot);
  EXPECT_NE(other.tid, a.tid);
  EXPECT_EQ(Query().slot, a.slot);
}

TEST(InfoBlocks, InjectedFailureReturnsTheCodeAndWritesNothing) {
  kalorvik::pmtest::Reset();
  kalorvik::pmtest::FailDosGetInfoBlocks(87, 1);
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  EXPECT_EQ(DosGetInfoBlocks(&tib, &pib), 87u);
  EXPECT_EQ(tib, nullptr);
  EXPECT_EQ(pib, nullptr);
  EXPECT_EQ(DosGetInfoBlocks(&tib, &pib), 0u);  // only once
  EXPECT_NE(tib, nullptr);
  // The failed call counts as well as the one that succeeded.
  EXPECT_EQ(kalorvik::pmtest::InfoBlockCalls(), 2u);
}

TEST(InfoBlocks, VirtualSleepReturnsAtOnceAndCounts) {
  kalorvik::pmtest::Reset();
  EXPECT_EQ(DosSleep(4000), 0u);
  EXPECT_EQ(kalorvik::pmtest::SleptMilliseconds(), 4000u);
  EXPECT_EQ(kalorvik::pmtest::Now(), 4000u);
}

}  // namespace
