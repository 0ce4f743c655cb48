// SIGINT, SIGTERM and SIGHUP become a close request: the handler only
// writes a byte into a pipe that the message loop polls.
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

void OnSignal(int signo) {
  const int saved = errno;
  const char byte = static_cast<char>(signo);
  if (pipeFds[1] >= 0) {
    [[maybe_unused]] ssize_t n = write(pipeFds[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

namespace pm {

void InstallCloseSignals() {
  if (installed) return;
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return;
  }
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &previous[i]);
  installed = true;
}

void RemoveCloseSignals() {
  if (!installed) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  close(pipeFds[0]);
  close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
  installed = false;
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
