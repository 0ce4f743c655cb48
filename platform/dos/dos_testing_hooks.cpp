/*
 * Keeps one State, built on first use.
 */
#include "dos_testing_hooks.h"

namespace dos_hooks {

State& Get() {
  static State state;
  return state;
}

// References from Get() stay valid; the recorded sleeps go.
void Reset() { Get() = State{}; }

}  // namespace dos_hooks
