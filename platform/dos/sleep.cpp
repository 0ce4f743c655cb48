// DosSleep: real sleep, or with the virtual clock an instant step of it.
#include <cerrno>
#include <time.h>

#include "dos_testing_hooks.h"
#include "kernel.h"
#include "platform_clock.h"

APIRET DosSleep(ULONG msec) {
  dos_hooks::Get().sleeps.push_back(msec);
  if (platform_clock::IsVirtual()) {
    platform_clock::Advance(msec);
    return 0;
  }
  timespec left{static_cast<time_t>(msec / 1000), static_cast<long>(msec % 1000) * 1000000L};
  // A signal must not cut the pause short; its handler has already noted it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return 0;
}
