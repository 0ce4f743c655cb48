// SIGINT, SIGTERM and SIGHUP become a close request: the handler notes the
// signal and writes a byte into a pipe that the message loop polls. They are
// caught from the process's start (process_start.cpp) to its end: a signal in
// the first moments waits for the message loop, one during the exit is
// harmless.
//
// A display connection arms a last resort: three quarter-second ticks after
// the close signal the process ends with status 0, unless a log line is being
// appended, whatever the display's library is blocked in.
//
// Without SA_RESTART, so that a write blocked on a stream nobody reads gives
// way to the signal; the handler then sends such a stream to /dev/null, and a
// quarter-second timer keeps doing so until the session is over, for a stream
// that stalls later. The way out never blocks on a stream that takes nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "crt_process.h"

namespace {

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr suseconds_t kStallCheckMicroseconds = 250000;
constexpr int kLastResortTicks = 3;

int pipeFds[2] = {-1, -1};
bool caught = false;
bool pipeFailureSaid = false;
std::atomic<bool> received{false};
std::atomic<bool> closing{false};
std::atomic<bool> lastResortArmed{false};
std::atomic<int> closingTicks{0};
static_assert(std::atomic<bool>::is_always_lock_free, "touched by signal handlers");

void SetStallTimer(suseconds_t period) {
  itimerval timer{{0, period}, {0, period}};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void OnCloseSignal(int signo) {
  const int saved = errno;
  received = true;
  const char byte = static_cast<char>(signo);
  if (pipeFds[1] >= 0) {
    [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  }
  kalorvik::crt::ReleaseStalledStreams();
  // setitimer is alarm's own system call: nothing in it but the kernel.
  if (!closing.exchange(true)) {
    closingTicks = 0;
    SetStallTimer(kStallCheckMicroseconds);
  }
  errno = saved;
}

void OnStallTimer(int) {
  const int saved = errno;
  if (closing) {
    kalorvik::crt::ReleaseStalledStreams();
    if (lastResortArmed && ++closingTicks >= kLastResortTicks && !kalorvik::crt::AppendInProgress()) _exit(0);
  }
  errno = saved;
}

bool Catch(int signo, void (*handler)(int), const char* program) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : kCloseSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGALRM);
  sa.sa_flags = 0;  // no SA_RESTART: see above
  if (sigaction(signo, &sa, nullptr) == 0) return true;
  std::fprintf(stderr, "%s: cannot catch SIG%s: %s\n", program, sigabbrev_np(signo), std::strerror(errno));
  return false;
}

void MakePipe(const char* program) {
  if (pipeFds[0] >= 0) return;
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) == 0) return;
  pipeFds[0] = pipeFds[1] = -1;
  if (pipeFailureSaid) return;
  pipeFailureSaid = true;
  // The handlers still note the signal; the loop sees it when poll gives way
  // to it, or at the next tick when it came just before poll.
  std::fprintf(stderr, "%s: no pipe for the close signals (%s): one may wait for the next tick\n", program,
               std::strerror(errno));
}

}  // namespace

namespace kalorvik::crt {

void CatchCloseSignals(const char* program) {
  if (program == nullptr || *program == '\0') program = "kalorvik";
  MakePipe(program);
  if (caught) return;
  caught = true;
  sigset_t unblock;
  sigemptyset(&unblock);
  for (int signo : kCloseSignals) {
    sigaddset(&unblock, signo);
    if (signo == SIGHUP) {
      struct sigaction current {};
      if (sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    }
    Catch(signo, OnCloseSignal, program);
  }
  sigaddset(&unblock, SIGALRM);
  Catch(SIGALRM, OnStallTimer, program);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

int CloseSignalFd() { return pipeFds[0]; }

bool TakeCloseSignals() {
  bool any = received.exchange(false);
  if (pipeFds[0] < 0) return any;
  char buf[64];
  while (read(pipeFds[0], buf, sizeof buf) > 0) any = true;
  return any;
}

bool Closing() { return closing; }

void ArmLastResortExit(bool armed) { lastResortArmed = armed; }

void EndClosing() {
  if (closing.exchange(false)) SetStallTimer(0);
  TakeCloseSignals();
}

}  // namespace kalorvik::crt
