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
// SIGALRM also ends a write to a standard stream that waits at start-up.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "crt.h"
#include "crt_process.h"

namespace {

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr suseconds_t kStallCheckMicroseconds = 250000;
// After the first, in case it came just before the write began.
constexpr long kWriteDeadlineRepeatNanoseconds = 20'000'000;
constexpr int kLastResortTicks = 3;

int pipeFds[2] = {-1, -1};
bool caught = false;
bool pipeFailureSaid = false;
std::atomic<bool> received{false};
std::atomic<bool> closing{false};
timer_t writeTimer;
std::atomic<pid_t> writeTimerThread{0};  // made for this thread; 0 before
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

bool Catch(int signo, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : kCloseSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGALRM);
  sa.sa_flags = 0;  // no SA_RESTART: see above
  if (sigaction(signo, &sa, nullptr) == 0) return true;
  const int error = errno;
  CrtMessage("cannot catch SIG%s: %s", sigabbrev_np(signo), std::strerror(error));
  return false;
}

void MakePipe() {
  if (pipeFds[0] >= 0) return;
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) == 0) return;
  pipeFds[0] = pipeFds[1] = -1;
  if (pipeFailureSaid) return;
  pipeFailureSaid = true;
  // The handlers still note the signal; the loop sees it when poll gives way
  // to it, or at the next tick when it came just before poll.
  const int error = errno;
  CrtMessage("no pipe for the close signals (%s): one may wait for the next tick", std::strerror(error));
}

}  // namespace

namespace kalorvik::crt {

void CatchCloseSignals(const char* program) {
  NoteStartName(program);
  MakePipe();
  if (caught) return;
  caught = true;
  sigset_t unblock;
  sigemptyset(&unblock);
  for (int signo : kCloseSignals) {
    sigaddset(&unblock, signo);
    // A shell starts a background job with SIGINT ignored, nohup ignores
    // SIGHUP: either stays as the parent chose.
    if (signo == SIGHUP || signo == SIGINT) {
      struct sigaction current {};
      if (sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    }
    Catch(signo, OnCloseSignal);
  }
  sigaddset(&unblock, SIGALRM);
  Catch(SIGALRM, OnStallTimer);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

int CloseSignalFd() {
  return pipeFds[0];
}

bool TakeCloseSignals() {
  bool any = received.exchange(false);
  if (pipeFds[0] < 0) return any;
  char buf[64];
  while (read(pipeFds[0], buf, sizeof buf) > 0) any = true;
  return any;
}

bool Closing() {
  return closing;
}

void ArmLastResortExit(bool armed) {
  lastResortArmed = armed;
}

void EndClosing() {
  if (closing.exchange(false)) SetStallTimer(0);
  TakeCloseSignals();
}

bool ArmWriteDeadline(long long nanoseconds) {
  if (!caught || closing) return false;
  sigset_t blocked;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGALRM)) return false;
  const pid_t self = gettid();
  if (writeTimerThread == 0) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = self;
    if (timer_create(CLOCK_MONOTONIC, &event, &writeTimer) != 0) return false;
    writeTimerThread = self;
  }
  if (self != writeTimerThread) return false;
  if (nanoseconds < 1) nanoseconds = 1;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  when.it_interval.tv_nsec = kWriteDeadlineRepeatNanoseconds;
  return timer_settime(writeTimer, 0, &when, nullptr) == 0;
}

void DisarmWriteDeadline() {
  if (writeTimerThread == 0) return;
  itimerspec never{};
  timer_settime(writeTimer, 0, &never, nullptr);
}

}  // namespace kalorvik::crt
