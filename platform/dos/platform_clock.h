// The one clock of the platform layer: the monotonic clock, or a virtual
// clock that tests move by hand (or that the message loop jumps forward).
#pragma once

#include <cstdint>

namespace platform_clock {

// Milliseconds since the clock was last reset.
std::uint64_t Now();

bool IsVirtual();
void SetVirtual(bool on);     // also restarts the clock at 0
void Advance(std::uint64_t ms);  // virtual clock only

}  // namespace platform_clock
