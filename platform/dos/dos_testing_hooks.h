// What the test controls can change and see in the kernel services.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel.h"

namespace dos_hooks {

struct State {
  APIRET failRc = 0;
  int failTimes = -1;          // < 0: every call while failRc != 0
  unsigned infoBlockCalls = 0;
  std::vector<ULONG> sleeps;
};

State& Get();
void Reset();

}  // namespace dos_hooks
