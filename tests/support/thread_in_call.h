// Whether a thread of this process sleeps in a given system call, from
// /proc/self/task/<tid>/syscall: a signal sent then finds it blocked there,
// with no pause to guess how long it takes to get there.
//
//   const pid_t writer = gettid();
//   std::thread([writer] {
//     WaitUntilInCall(writer, {SYS_write});
//     kill(getpid(), SIGTERM);
//   }).detach();
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <thread>

namespace kalorvik::testing {

// The thread's system call while it sleeps in one; -1 while it runs.
inline long CallOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

// Until thread `tid` sleeps in one of `calls`, or for ten seconds at most.
inline void WaitUntilInCall(pid_t tid, std::initializer_list<long> calls) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    const long now = CallOf(tid);
    for (long call : calls)
      if (now == call) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kalorvik::testing
