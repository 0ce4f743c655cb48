// Descriptors 0, 1 and 2 as a program may rely on them: there from the start,
// never blocking the tick once the start-up is over, and never blocking the
// way out.
//
// The streams never set O_NONBLOCK: the description is shared with whoever
// else holds the pipe or terminal (a shell, the rest of a pipeline). Each
// line goes out only when poll says there is room for it now; a pipe takes a
// write of up to PIPE_BUF bytes whole once it has room, so a line is never
// torn. A terminal says it has room with a byte free, and a file system may
// hang, so every write runs under the write deadline's signal; the part of
// a line a deadline cut off goes out before anything else to that file.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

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

// After the start-up, what a write that poll said would fit may take before
// the deadline cuts it: a terminal says it has room with a byte free, a file
// system may hang.
constexpr long long kLateWriteNanoseconds = 10'000'000;
// A file whose write was cut is tried again no sooner than this.
constexpr long long kQuietNanoseconds = 1'000'000'000;

// What a deadline left unwritten of a piece, for descriptor 1 or 2: it goes
// out before anything else is written to the same file, so no line is glued
// onto the first part of one that was cut.
struct Stream {
  char rest[PIPE_BUF];
  std::size_t restSize = 0;
  long long quietUntil = 0;
};
Stream streams[2];
std::mutex streamsMutex;  // the two FILEs lock apart

Stream& StreamOf(int fd) {
  return streams[fd == STDERR_FILENO ? 1 : 0];
}

bool SameFile(int a, int b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The start-up's allowance left, nothing once it is over or closing.
long long WaitLeft() {
  if (startUpOver || kalorvik::crt::Closing()) return 0;
  return startUpWaitLeft.load();
}

struct Sent {
  std::size_t written = 0;
  int error = 0;     // the write failed
  bool cut = false;  // the deadline (or a close signal) ended it
};

// As much of [data, data + size) as goes out within `nanoseconds`: a signal
// of the write deadline ends a write that waits. Without a deadline to be
// had (a close signal's own timer bounds the write then), one write only.
Sent WriteWithin(int fd, const char* data, std::size_t size, long long nanoseconds) {
  Sent sent;
  const long long deadline = Now() + nanoseconds;
  const bool armed = kalorvik::crt::ArmWriteDeadline(nanoseconds);
  while (sent.written < size) {
    const ssize_t n = write(fd, data + sent.written, size - sent.written);
    if (n > 0) {
      sent.written += static_cast<std::size_t>(n);
      if (!armed) break;
      continue;
    }
    if (n < 0 && errno == EINTR && armed && !kalorvik::crt::Closing() && Now() < deadline) continue;
    // EAGAIN: someone else made the description non-blocking.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      sent.cut = true;
    else
      sent.error = n < 0 ? errno : EIO;
    break;
  }
  if (armed) kalorvik::crt::DisarmWriteDeadline();
  if (sent.written < size && sent.error == 0) sent.cut = true;
  return sent;
}

// Writes a piece within `nanoseconds`; what does not go out is kept as the
// rest of `stream`, and a cut one is left alone for a while.
Outcome Send(int fd, const char* data, std::size_t size, long long nanoseconds, Stream& stream) {
  const bool fromAllowance = WaitLeft() > 0;
  const long long start = Now();
  const Sent sent = WriteWithin(fd, data, size, nanoseconds);
  const long long end = Now();
  if (fromAllowance) startUpWaitLeft -= end - start;
  if (sent.written == size) return Outcome::Written;
  if (sent.error == EPIPE || sent.error == ECONNRESET) return Outcome::Gone;
  if (sent.written > 0) {
    stream.restSize = size - sent.written;
    std::memcpy(stream.rest, data + sent.written, stream.restSize);
  }
  if (sent.cut) {
    stream.quietUntil = end + kQuietNanoseconds;
    return Outcome::Dropped;
  }
  errno = sent.error;
  return Outcome::Failed;
}

// The rests of pieces cut on the file that `fd` writes to, written first.
Outcome FinishCutPieces(int fd, long long nanoseconds) {
  for (int other : {STDOUT_FILENO, STDERR_FILENO}) {
    Stream& cut = StreamOf(other);
    if (cut.restSize == 0 || !SameFile(fd, other)) continue;
    char rest[PIPE_BUF];
    const std::size_t size = cut.restSize;
    std::memcpy(rest, cut.rest, size);
    cut.restSize = 0;
    if (const Outcome o = Send(fd, rest, size, nanoseconds, StreamOf(fd)); o != Outcome::Written) return o;
  }
  return Outcome::Written;
}

bool Quiet(int fd) {
  const long long now = Now();
  for (int other : {STDOUT_FILENO, STDERR_FILENO})
    if (StreamOf(other).quietUntil > now && SameFile(fd, other)) return true;
  return false;
}

// Every write waits for the rest of the start-up's allowance at most, so a
// reader that is merely slow gets the whole report; after it, a piece goes
// only when poll says there is room, and even then the deadline bounds it.
// A close signal ends a wait too.
Outcome WritePiece(int fd, const char* data, std::size_t size) {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0 || (p.revents & POLLNVAL)) {  // closed: the write says so
    if (write(fd, data, size) == static_cast<ssize_t>(size)) return Outcome::Written;
    return Outcome::Failed;
  }
  if (p.revents & (POLLERR | POLLHUP)) return Outcome::Gone;
  std::lock_guard<std::mutex> lock(streamsMutex);
  const bool waits = WaitLeft() > 0;
  if (!waits && (!(p.revents & POLLOUT) || Quiet(fd))) return Outcome::Dropped;
  const auto allowance = [waits] { return waits && WaitLeft() > 0 ? WaitLeft() : kLateWriteNanoseconds; };
  if (const Outcome o = FinishCutPieces(fd, allowance()); o != Outcome::Written) return o;
  return Send(fd, data, size, allowance(), StreamOf(fd));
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
