#include "platform_clock.h"

#include <time.h>

namespace platform_clock {
namespace {

bool virtualOn = false;
std::uint64_t virtualNow = 0;
std::uint64_t realOrigin = 0;

std::uint64_t Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

std::uint64_t Now() {
  if (virtualOn) return virtualNow;
  if (realOrigin == 0) realOrigin = Monotonic();
  return Monotonic() - realOrigin;
}

bool IsVirtual() { return virtualOn; }

void SetVirtual(bool on) {
  virtualOn = on;
  virtualNow = 0;
  realOrigin = Monotonic();
}

void Advance(std::uint64_t ms) {
  if (virtualOn) virtualNow += ms;
}

}  // namespace platform_clock
