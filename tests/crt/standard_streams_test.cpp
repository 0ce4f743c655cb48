// The standard descriptors at start-up, standard streams that never hold the
// tick, and streams let go once a close signal has come and they take nothing
// more. Each case runs in a child process of its own, since descriptors and
// signal handlers are the process's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crt_process.h"
#include "thread_in_call.h"
#include "wait_for.h"

namespace {

bool IsNull(int fd) {
  struct stat st {
  }, null{};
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
  std::thread watchdog([blockedWhenItComes, writer = gettid()] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals go to the writer
    if (blockedWhenItComes) {
      kalorvik::testing::WaitUntilInCall(writer, {SYS_write});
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

// After the start-up, a write to a standard stream either goes out whole at
// once or is dropped; a reader that has gone makes the descriptor /dev/null.
// The default SIGPIPE is kept: a write to a pipe without reader would end
// the child, so none may be tried.
enum class Writer { Direct, Stdout };
enum class Expect { Whole, Dropped, Gone };

[[noreturn]] void WriteAfterStartUp(Output output, Writer writer, Expect expect) {
  signal(SIGPIPE, SIG_DFL);
  int fds[2];
  char name[] = "/tmp/kalorvik-stream-XXXXXX";
  if (output == Output::RegularFile) {
    fds[0] = open("/dev/null", O_RDONLY);
    fds[1] = mkstemp(name);
  } else if (pipe(fds) != 0) {
    std::_Exit(8);
  }
  if (output == Output::FullPipe) Fill(fds[1]);
  if (output == Output::PipeWithoutReader) close(fds[0]);
  dup2(fds[1], 1);
  kalorvik::crt::CatchCloseSignals("test");
  kalorvik::crt::EndStartUp();
  const std::string text = "first line\n" + std::string(5000, 'y') + "\nlast line\n";
  const auto start = std::chrono::steady_clock::now();
  bool whole;
  if (writer == Writer::Direct) {
    whole = kalorvik::crt::WriteStandardStream(1, text.data(), text.size()) == text.size();
  } else {
    kalorvik::crt::UseStandardStreamsThatNeverWait();
    std::fputs(text.c_str(), stdout);
    whole = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  }
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) std::_Exit(2);  // it waited
  if (whole != (expect == Expect::Whole)) std::_Exit(3);
  if (IsNull(1) != (expect == Expect::Gone)) std::_Exit(4);
  if (output == Output::PipeWithRoom) {
    std::string got(text.size() + 1, '\0');
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const ssize_t n = read(fds[0], got.data(), got.size());
    if (n != static_cast<ssize_t>(text.size()) || got.compare(0, text.size(), text) != 0) std::_Exit(5);
  }
  if (output == Output::RegularFile) {
    struct stat st {};
    fstat(fds[1], &st);
    unlink(name);
    if (st.st_size != static_cast<off_t>(text.size())) std::_Exit(6);
  }
  std::_Exit(0);
}

TEST(NeverWaitingStreams, AfterStartUpALineGoesOutAtOnceOrNotAtAll) {
  const struct {
    const char* what;
    Output output;
    Writer writer;
    Expect expect;
  } cases[] = {
      {"a pipe with room", Output::PipeWithRoom, Writer::Direct, Expect::Whole},
      {"a full pipe", Output::FullPipe, Writer::Direct, Expect::Dropped},
      {"a pipe whose reader is gone", Output::PipeWithoutReader, Writer::Direct, Expect::Gone},
      {"a regular file", Output::RegularFile, Writer::Direct, Expect::Whole},
      {"stdout, a pipe with room", Output::PipeWithRoom, Writer::Stdout, Expect::Whole},
      {"stdout, a full pipe", Output::FullPipe, Writer::Stdout, Expect::Dropped},
      {"stdout, a pipe whose reader is gone", Output::PipeWithoutReader, Writer::Stdout, Expect::Gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(WriteAfterStartUp(c.output, c.writer, c.expect), ::testing::ExitedWithCode(0), "");
  }
}

// During the start-up a full pipe is waited for: a reader that comes within
// the allowance gets the line whole; one that never comes costs about a
// second in all, after which nothing waits.
[[noreturn]] void WriteDuringStartUp(bool readerComes) {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(8);
  Fill(fds[1]);
  dup2(fds[1], 1);
  kalorvik::crt::CatchCloseSignals("test");
  if (readerComes) {
    std::thread reader([fd = fds[0]] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      usleep(200 * 1000);
      char block[4096];
      if (read(fd, block, sizeof block) <= 0) std::_Exit(9);
    });
    reader.detach();
  }
  const char line[] = "WM_ADJUSTWINDOWPOS rc=0\n";
  const auto start = std::chrono::steady_clock::now();
  const bool whole = kalorvik::crt::WriteStandardStream(1, line, sizeof line - 1) == sizeof line - 1;
  const auto waited = std::chrono::steady_clock::now() - start;
  if (whole != readerComes) std::_Exit(2);
  if (!readerComes) {
    if (waited < std::chrono::milliseconds(500) || waited > std::chrono::seconds(5)) std::_Exit(3);
    // The allowance is spent: the next line does not wait.
    const auto again = std::chrono::steady_clock::now();
    if (kalorvik::crt::WriteStandardStream(1, line, sizeof line - 1) != 0) std::_Exit(4);
    if (std::chrono::steady_clock::now() - again > std::chrono::milliseconds(400)) std::_Exit(5);
  }
  std::_Exit(IsNull(1) ? 6 : 0);
}

TEST(NeverWaitingStreams, TheStartUpWaitsForAReaderAboutASecondInAll) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool readerComes : {true, false}) {
    SCOPED_TRACE(readerComes ? "the reader comes after 200 ms" : "nobody reads");
    EXPECT_EXIT(WriteDuringStartUp(readerComes), ::testing::ExitedWithCode(0), "");
  }
}

// Standard output and error one terminal nobody reads, after the start-up: a
// terminal says it has room with a byte free, so a write may block although
// poll let it go; the deadline cuts it and the lines after it are dropped at
// once. When the reader comes back the line that was cut is finished before
// the next one goes, also one on standard error, so every line the terminal
// shows is whole.
[[noreturn]] void WriteToUnreadTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(8);
  const int slave = open(ptsname(master), O_WRONLY | O_NOCTTY);
  if (slave < 0) std::_Exit(8);
  dup2(slave, 1);
  dup2(slave, 2);
  kalorvik::crt::CatchCloseSignals("test");
  kalorvik::crt::EndStartUp();
  std::thread watchdog([] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    sleep(20);
    std::_Exit(7);  // a write blocked
  });
  watchdog.detach();

  const std::string line = std::string(50, 'x') + "\n";
  for (int i = 0; i < 4000; ++i) kalorvik::crt::WriteStandardStream(1, line.data(), line.size());  // 200 KB

  std::string shown;
  fcntl(master, F_SETFL, O_NONBLOCK);
  const auto drain = [&] {
    char block[65536];
    for (ssize_t n; (n = read(master, block, sizeof block)) > 0;) shown.append(block, static_cast<std::size_t>(n));
  };
  const std::string last = "last\n";
  const bool again = kalorvik::testing::WaitFor([&] {
    drain();
    return kalorvik::crt::WriteStandardStream(2, last.data(), last.size()) == last.size();
  });
  if (!again) std::_Exit(2);
  if (!kalorvik::testing::WaitFor([&] {
        drain();
        return shown.size() >= 6 && shown.compare(shown.size() - 6, 6, "last\r\n") == 0;
      }))
    std::_Exit(3);
  if (shown.size() < 100 * (line.size() + 1)) std::_Exit(4);  // it took far more than that at first
  std::size_t lines = 0;
  for (std::size_t at = 0; at < shown.size() - 6; at += line.size() + 1, ++lines)
    if (shown.compare(at, line.size() + 1, std::string(50, 'x') + "\r\n") != 0) std::_Exit(5);  // torn or glued
  std::_Exit(lines * (line.size() + 1) == shown.size() - 6 ? 0 : 6);
}

TEST(NeverWaitingStreams, ATerminalNobodyReadsNeitherHoldsAWriteNorShowsATornLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteToUnreadTerminal(), ::testing::ExitedWithCode(0), "");
}

// What the parent left ignored stays ignored; SIGTERM still becomes a close
// request.
[[noreturn]] void CatchWithInterruptIgnored() {
  signal(SIGINT, SIG_IGN);
  kalorvik::crt::CatchCloseSignals("test");
  struct sigaction interrupt {
  }, terminate{};
  sigaction(SIGINT, nullptr, &interrupt);
  sigaction(SIGTERM, nullptr, &terminate);
  if (interrupt.sa_handler != SIG_IGN) std::_Exit(2);
  raise(SIGTERM);
  std::_Exit(kalorvik::crt::TakeCloseSignals() ? 0 : 3);
}

TEST(CloseSignals, AnInheritedIgnoreOfSigintStays) {
  EXPECT_EXIT(CatchWithInterruptIgnored(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
