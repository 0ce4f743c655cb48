// Twenty thousand ticks of the real window procedure on the virtual clock,
// over a scripted zone whose temperature wanders: one log line per tick, and
// heap, bitmaps and descriptors the same at the end as after warming up.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <filesystem>

#include "log_lines.h"
#include "program_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALORVIK_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KALORVIK_UNDER_ASAN 1
#endif
#ifdef KALORVIK_UNDER_ASAN
// The sanitizer allocator's own count (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

#endif

namespace kalorvik::testing {
namespace {

#ifdef KALORVIK_UNDER_ASAN
std::size_t HeapInUse() {
  return __sanitizer_get_current_allocated_bytes();
}
#else
// Large blocks come from mmap and count apart. ctest runs this without the
// per-thread cache (see CMakeLists.txt), whose chunks would count as in use.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#endif
constexpr unsigned kTicks = 20000;
constexpr unsigned kWarmUp = 1000;

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

using SoakTest = ProgramTest;

TEST_F(SoakTest, ManyTicksKeepOneLogLineEachAndGrowNothing) {
  const HACPI zone = AddZone(39.5, 95, 85, 70);
  CreateWindow();
  auto wander = [&](unsigned tick) {
    // Across several scales, so labels and the marker clipping vary too.
    acpi_->SetInteger(zone, "_TMP", TenthsKelvin(20.0 + (tick * 7 % 900) / 10.0));
    acpi_->ClearLog();  // the namespace's record of calls is the test's, not the program's
  };

  for (unsigned tick = 0; tick < kWarmUp; ++tick) {
    wander(tick);
    RunTicks(1);
  }
  const std::size_t descriptors = OpenDescriptors();
  const unsigned bitmaps = kalorvik::pmtest::LiveBitmaps();
  const std::size_t heap = HeapInUse();

  for (unsigned tick = kWarmUp; tick < kTicks; ++tick) {
    wander(tick);
    RunTicks(1);
  }
  const std::size_t heapAtEnd = HeapInUse();

  const LogLines log = SplitLog(LogContents());
  EXPECT_TRUE(WellFormed(log));
  EXPECT_EQ(log.lines.size(), kTicks);
  EXPECT_EQ(kalorvik::pmtest::TimerTicks(), kTicks);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(kalorvik::pmtest::LiveBitmaps(), bitmaps);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps().size(), 1u);
  EXPECT_EQ(heapAtEnd, heap);
}

}  // namespace
}  // namespace kalorvik::testing
