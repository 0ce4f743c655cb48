/*
 * Gives the platform layer its milliseconds, its sleep and its poll-based wait through one
 * replaceable back end. The free functions forward to the installed back end, or else to a
 * monotonic clock built on first use, which counts from that moment. Install only stores the
 * pointer, so the back end must outlive its use here.
 */
#include "platform_clock.h"

#include <time.h>

#include <cerrno>
#include <iterator>

namespace kalorvik::clock {
namespace {

std::uint64_t Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

Backend& Default() {
  static MonotonicClock clock;
  return clock;
}

Backend* installed = nullptr;

Backend& Current() {
  return installed ? *installed : Default();
}

}  // namespace

MonotonicClock::MonotonicClock() : origin_(Monotonic()) {}

std::uint64_t MonotonicClock::Now() {
  return Monotonic() - origin_;
}

void MonotonicClock::Sleep(std::uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal must not cut the pause short; its handler has already noted it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool MonotonicClock::Wait(WaitSet& set) {
  if (!set.AnySource()) return false;
  int timeout = -1;
  if (set.haveDeadline) {
    const std::uint64_t now = Now();
    // A deadline already past gives 0, not a wrapped unsigned difference, so poll just checks the
    // descriptors and returns.
    const std::uint64_t wait = set.deadline > now ? set.deadline - now : 0;
    // A longer wait is cut to poll's int range; Wait then returns true before the deadline.
    timeout = wait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(wait);
  }
  return poll(set.fds, std::size(set.fds), timeout) >= 0 || errno == EINTR;
}

std::uint64_t Now() {
  return Current().Now();
}
void Sleep(std::uint32_t ms) {
  Current().Sleep(ms);
}
bool Wait(WaitSet& set) {
  return Current().Wait(set);
}

void Install(Backend* backend) {
  installed = backend;
}

}  // namespace kalorvik::clock
