// The last resort after a close signal: with a display connection open, a
// process stuck where no signal gets it out ends with status 0 within about
// a second; without one it is left to its own way out. Each case runs in a
// child process of its own, since the handlers and the timer are the
// process's.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "crt_process.h"

namespace {

constexpr int kStillThere = 9;

// Stuck for three seconds after the signal, as in a library's wait that
// restarts whatever interrupts it.
[[noreturn]] void StuckAfterCloseSignal(bool armed) {
  kalorvik::crt::CatchCloseSignals("test");
  kalorvik::crt::ArmLastResortExit(armed);
  raise(SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) pause();
  std::_Exit(kStillThere);
}

TEST(LastResortExit, EndsAStuckProcessOnlyWhenArmed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StuckAfterCloseSignal(true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(StuckAfterCloseSignal(false), ::testing::ExitedWithCode(kStillThere), "");
}

}  // namespace
