// The standard descriptors at start-up, and standard streams let go once a
// close signal has come and they take nothing more. Each case runs in a child
// process of its own, since descriptors and signal handlers are the process's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "crt_process.h"

namespace {

bool IsNull(int fd) {
  struct stat st {}, null {};
  return fstat(fd, &st) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
}

bool SameFile(int fd, const struct stat& before) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_dev == before.st_dev && st.st_ino == before.st_ino;
}

// Fills a pipe's write end without blocking, and leaves it blocking again.
void Fill(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  char block[4096] = {};
  while (write(fd, block, sizeof block) > 0) {
  }
  fcntl(fd, F_SETFL, 0);
}

[[noreturn]] void OpenAfterClosing(const std::vector<int>& closed) {
  struct stat before[3];
  for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
  for (int fd : closed) close(fd);
  kalorvik::crt::OpenStandardDescriptors();
  for (int fd = 0; fd <= 2; ++fd) {
    const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    if (wasClosed ? !IsNull(fd) : !SameFile(fd, before[fd])) std::_Exit(2 + fd);
  }
  std::_Exit(open("/dev/zero", O_RDONLY) > 2 ? 0 : 9);
}

TEST(StandardDescriptors, ClosedOnesAreDevNullBeforeAnythingElseIsOpened) {
  const std::vector<int> cases[] = {{}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    SCOPED_TRACE(testing::PrintToString(closed));
    EXPECT_EXIT(OpenAfterClosing(closed), ::testing::ExitedWithCode(0), "");
  }
}

enum class Output { FullPipe, PipeWithRoom, PipeWithoutReader, RegularFile };

[[noreturn]] void ReleaseWith(Output output) {
  signal(SIGPIPE, SIG_DFL);  // a write to a pipe without reader would end the child
  int fds[2];
  if (output == Output::RegularFile) {
    char name[] = "/tmp/kalorvik-stream-XXXXXX";
    fds[1] = mkstemp(name);
    unlink(name);
  } else if (pipe(fds) != 0) {
    std::_Exit(8);
  }
  if (output == Output::FullPipe) Fill(fds[1]);
  if (output == Output::PipeWithoutReader) close(fds[0]);
  dup2(fds[1], 1);
  kalorvik::crt::ReleaseStalledStreams();
  const bool released = IsNull(1);
  const bool expected = output == Output::FullPipe || output == Output::PipeWithoutReader;
  if (released != expected) std::_Exit(2);
  if (write(1, "x\n", 2) != 2) std::_Exit(3);
  std::_Exit(0);
}

TEST(StalledStreams, OnlyAStreamThatTakesNothingIsLetGo) {
  const struct {
    const char* what;
    Output output;
  } cases[] = {
      {"a full pipe", Output::FullPipe},
      {"a pipe with room", Output::PipeWithRoom},
      {"a pipe whose reader is gone", Output::PipeWithoutReader},
      {"a regular file", Output::RegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(ReleaseWith(c.output), ::testing::ExitedWithCode(0), "");
  }
}

// Standard output a pipe nobody reads, with the close signal coming while a
// write blocks on it (the pipe full), or before the stream stalls (the pipe
// with room then): either way the writes get through to /dev/null soon.
[[noreturn]] void WriteAfterSignal(bool blockedWhenItComes) {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(8);
  if (blockedWhenItComes) Fill(fds[1]);
  dup2(fds[1], 1);
  kalorvik::crt::CatchCloseSignals("test");
  std::thread watchdog([blockedWhenItComes] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals go to the writer
    if (blockedWhenItComes) {
      usleep(200 * 1000);
      kill(getpid(), SIGTERM);
    }
    sleep(10);
    std::_Exit(7);  // the writes never got through
  });
  watchdog.detach();
  if (!blockedWhenItComes) {
    raise(SIGTERM);
    if (IsNull(1)) std::_Exit(2);  // the pipe had room: kept for now
  }
  char line[1024] = {};
  line[sizeof line - 1] = '\n';
  for (int i = 0; i < 256; ++i) {
    while (write(1, line, sizeof line) < 0 && errno == EINTR) {
    }
  }
  std::_Exit(IsNull(1) && kalorvik::crt::TakeCloseSignals() ? 0 : 3);
}

TEST(StalledStreams, WritesGetThroughAfterACloseSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool blocked : {true, false}) {
    SCOPED_TRACE(blocked ? "blocked when the signal comes" : "stalls after the signal");
    EXPECT_EXIT(WriteAfterSignal(blocked), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
