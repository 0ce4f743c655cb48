// A pipe whose far end a test holds, for a program's standard streams; and
// where a process's descriptor points.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace kalorvik::testing {

// With `fill`, full before the program starts. Both ends close on exec: the
// program gets only what its set-up gives it.
struct TestPipe {
  int read = -1, write = -1;
  std::size_t prefilled = 0;
  explicit TestPipe(bool fill) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read = fds[0];
    write = fds[1];
    if (!fill) return;
    // Non-blocking only while filling, before anyone shares the description.
    fcntl(write, F_SETFL, O_NONBLOCK);
    char block[4096] = {};
    for (ssize_t n; (n = ::write(write, block, sizeof block)) > 0;) prefilled += static_cast<std::size_t>(n);
    fcntl(write, F_SETFL, 0);
  }
  TestPipe(const TestPipe&) = delete;
  TestPipe& operator=(const TestPipe&) = delete;
  ~TestPipe() {
    CloseRead();
    if (write >= 0) close(write);
  }
  // The reader goes away.
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  // What is in the pipe now, without waiting.
  std::string Drain() const {
    fcntl(read, F_SETFL, O_NONBLOCK);
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(read, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
};

// What descriptor `fd` of process `pid` points at ("" when it is closed).
inline std::string FdTarget(pid_t pid, int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
}

}  // namespace kalorvik::testing
