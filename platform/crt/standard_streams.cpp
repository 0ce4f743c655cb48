// Descriptors 0, 1 and 2 as a program may rely on them: there from the start,
// and never blocking the way out.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "crt_process.h"

namespace {

constexpr char kNullDevice[] = "/dev/null";

// Async-signal-safe: open, dup2 and close only. When /dev/null cannot be
// opened the descriptor stays as it is; closing it would hand its number to
// the next file opened.
void PointAtNull(int fd) {
  const int null = open(kNullDevice, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (null < 0) return;
  if (null != fd) {
    dup2(null, fd);
    close(null);
  }
}

}  // namespace

namespace kalorvik::crt {

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one, since those below are open.
    int opened = open(kNullDevice, fd == 0 ? O_RDONLY : O_WRONLY);
    // Without /dev/null (a bare chroot) a path-only descriptor still holds
    // the number: writes to it fail rather than reach another file.
    if (opened < 0) opened = open("/", O_PATH);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void ReleaseStalledStreams() {
  for (int fd = 1; fd <= 2; ++fd) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) < 0) continue;
    if (p.revents & POLLNVAL) continue;  // closed: a write fails, it cannot block
    if ((p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP))) continue;
    PointAtNull(fd);
  }
}

}  // namespace kalorvik::crt
