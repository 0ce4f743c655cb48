// DosSleep, on the platform's clock.
#include "kernel.h"
#include "platform_clock.h"

APIRET DosSleep(ULONG msec) {
  kalorvik::clock::Sleep(msec);
  return 0;
}
