// SIGINT, SIGTERM and SIGHUP become a close request: the handler only
// writes a byte into a pipe that the message loop polls.
//
// Once a close signal has ended the session, the handler stays in place,
// doing nothing, past WinTerminate: the process is on its way out, and a
// repeated SIGTERM must not turn that clean exit into death by signal.
// Without one, WinTerminate gives the signals their old dispositions back.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "pm_core.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int pipeFds[2] = {-1, -1};
struct sigaction previous[3];
bool installed = false;
volatile sig_atomic_t received = 0;

void OnSignal(int signo) {
  const int saved = errno;
  received = 1;
  const char byte = static_cast<char>(signo);
  if (pipeFds[1] >= 0) {
    [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

namespace pm {

void InstallCloseSignals() {
  if (pipeFds[0] >= 0) return;
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return;
  }
  received = 0;
  if (installed) return;  // still in place after the last session's signal
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &previous[i]);
  installed = true;
}

void RemoveCloseSignals() {
  if (pipeFds[0] < 0) return;
  // The handler writes nothing once the pipe is gone.
  const int fds[2] = {pipeFds[0], pipeFds[1]};
  pipeFds[1] = -1;
  pipeFds[0] = -1;
  close(fds[0]);
  close(fds[1]);
  if (installed && !received) {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
    installed = false;
  }
}

int CloseSignalFd() { return pipeFds[0]; }

bool TakeCloseSignals() {
  if (pipeFds[0] < 0) return false;
  bool any = false;
  char buf[64];
  while (read(pipeFds[0], buf, sizeof buf) > 0) any = true;
  return any;
}

}  // namespace pm
