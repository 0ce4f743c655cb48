// The kernel services' one point for the test controls: none in the
// program; an observer installed by the tests counts and may fail calls.
#pragma once

#include "kernel.h"

namespace kalorvik::dos {

class Observer {
 public:
  virtual ~Observer() = default;
  // Each DosGetInfoBlocks call, from any thread: not 0 fails it with that code.
  virtual APIRET InfoBlocksCalled() { return 0; }
};

// Null removes it.
void SetObserver(Observer* observer);

}  // namespace kalorvik::dos
