// Descriptors 0, 1 and 2 as a program may rely on them: there from the start,
// never blocking the tick once the start-up is over, and never blocking the
// way out.
//
// The streams never set O_NONBLOCK: the description is shared with whoever
// else holds the pipe or terminal (a shell, the rest of a pipeline). Each
// line goes out only when poll says there is room for it now; a pipe takes a
// write of up to PIPE_BUF bytes whole once it has room, so a line is never
// torn.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "crt_process.h"

namespace {

constexpr char kNullDevice[] = "/dev/null";

// What the start-up may wait for readers of the standard streams, in all.
constexpr long long kStartUpWaitNanoseconds = 1'000'000'000;

std::atomic<bool> startUpOver{false};
std::atomic<long long> startUpWaitLeft{kStartUpWaitNanoseconds};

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

long long Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The next piece of [data, data + size) to go out in one write: whole lines
// of up to PIPE_BUF bytes, or PIPE_BUF bytes of a line longer than that.
std::size_t PieceLength(const char* data, std::size_t size) {
  if (size <= PIPE_BUF) return size;
  const void* end = memrchr(data, '\n', PIPE_BUF);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1 : PIPE_BUF;
}

enum class Outcome { Written, Dropped, Gone, Failed };

// A write of a piece that is known to fit, or that may wait for the
// start-up's deadline.
Outcome WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) return Outcome::Dropped;
    if (n < 0 && errno == EAGAIN) return Outcome::Dropped;  // someone else made it non-blocking
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return Outcome::Gone;
    return Outcome::Failed;
  }
  return Outcome::Written;
}

// Until the start-up is over, waits in the write itself, for the rest of
// the start-up's allowance at most: a reader that is merely slow gets the
// whole report. A close signal ends the wait too.
Outcome WriteWaitingForStartUp(int fd, const char* data, std::size_t size) {
  while (!startUpOver && !kalorvik::crt::Closing()) {
    const long long left = startUpWaitLeft.load();
    if (left <= 0) break;
    if (!kalorvik::crt::ArmWriteDeadline(left)) break;
    const long long start = Now();
    const ssize_t n = write(fd, data, size);
    const int error = errno;
    kalorvik::crt::DisarmWriteDeadline();
    startUpWaitLeft -= Now() - start;
    if (n == static_cast<ssize_t>(size)) return Outcome::Written;
    if (n > 0) return Outcome::Dropped;  // a terminal took part of it: the rest could wait again
    if (error == EPIPE || error == ECONNRESET) return Outcome::Gone;
    if (error != EINTR) return error == EAGAIN ? Outcome::Dropped : Outcome::Failed;
    // Interrupted: by the deadline, a close signal or anything else. A
    // stream a close signal let go is /dev/null now, and takes the rest.
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP)))
      return WriteAll(fd, data, size);
  }
  return Outcome::Dropped;
}

Outcome WritePiece(int fd, const char* data, std::size_t size) {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0 || (p.revents & POLLNVAL)) return WriteAll(fd, data, size);  // closed: the write says so
  if (p.revents & (POLLERR | POLLHUP)) return Outcome::Gone;
  if (p.revents & POLLOUT) return WriteAll(fd, data, size);
  return WriteWaitingForStartUp(fd, data, size);
}

ssize_t StreamWrite(void* cookie, const char* data, std::size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  // The stream's contract: the count taken, or 0 on error.
  return static_cast<ssize_t>(kalorvik::crt::WriteStandardStream(fd, data, size));
}

FILE* OpenStream(int fd, int mode) {
  cookie_io_functions_t functions{};
  functions.write = StreamWrite;
  FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w", functions);
  if (stream != nullptr) std::setvbuf(stream, nullptr, mode, mode == _IONBF ? 0 : BUFSIZ);
  return stream;
}

}  // namespace

namespace kalorvik::crt {

std::size_t WriteStandardStream(int fd, const char* data, std::size_t size) {
  bool whole = true;
  int error = 0;
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = PieceLength(data + done, size - done);
    switch (WritePiece(fd, data + done, piece)) {
      case Outcome::Written:
        break;
      case Outcome::Dropped:
        whole = false;
        error = EAGAIN;
        break;
      case Outcome::Gone:
        // Nobody reads it any more: written no more, for good.
        PointAtNull(fd);
        whole = false;
        error = EPIPE;
        break;
      case Outcome::Failed:
        whole = false;
        error = errno;
        break;
    }
    done += piece;
  }
  if (whole) return size;
  errno = error;
  return 0;
}

void UseStandardStreamsThatNeverWait() {
  if (FILE* out = OpenStream(STDOUT_FILENO, _IOLBF)) stdout = out;
  if (FILE* err = OpenStream(STDERR_FILENO, _IONBF)) stderr = err;
}

void EndStartUp() {
  startUpOver = true;
}

void IgnoreStreamSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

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
