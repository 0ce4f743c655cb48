// Waiting for a condition with a generous deadline, never a sleep and hope:
// tests run in parallel on busy machines.
#pragma once

#include <chrono>
#include <functional>

namespace kalorvik::testing {

constexpr std::chrono::seconds kDeadline{30};

// Polls `condition` until it holds or `deadline` passes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDeadline);

}  // namespace kalorvik::testing
