// The built program connected every way that could hang it: standard output
// or error a pipe nobody reads, closed under X, a log that is a FIFO whose
// reader stalls, close signals ignored or blocked by the parent or arriving
// before the first message. Each run ends with status 0 after one close
// signal, within a few seconds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_opens.h"
#include "log_lines.h"
#include "program_run.h"
#include "test_pipe.h"

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::FdTarget;
using kalorvik::testing::FileOpens;
using kalorvik::testing::LogLines;
using kalorvik::testing::PrivateXServer;
using kalorvik::testing::ReadFile;
using kalorvik::testing::SysfsTree;
using kalorvik::testing::TestPipe;
using kalorvik::testing::WaitFor;
using namespace std::chrono_literals;

// Ending after a close signal: generous, as a hang is what is looked for.
constexpr auto kEndDeadline = 5s;

// True once the process sleeps in a write to a full pipe, when the kernel
// says where it sleeps; otherwise after a pause long enough to get there.
bool BlockedInPipeWrite(pid_t pid) {
  const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
  if (WaitFor([&] { return ReadFile(wchan).find("pipe_write") != std::string::npos; }, 10s)) return true;
  const std::string where = ReadFile(wchan);
  return where.empty() || where == "0";  // hidden: by now it is there
}

class HangE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}},
                        "\\_TZ_.THM0");
  }

  std::string Stderr() const { return run_.Stderr(); }
  // Until the log has `count` lines, each checked, or the program has ended.
  ::testing::AssertionResult WaitForLinesOrEnd(std::size_t count, std::chrono::milliseconds deadline) {
    return kalorvik::testing::WaitForLog(
        run_.LogPath(), [&](const LogLines& log) { return log.lines.size() >= count || !run_.Program().Running(); },
        deadline);
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-hang"};
};

// Standard output or error a pipe that nobody reads: the program blocks in
// its write; SIGTERM must still end it, and the exit must not block again.
TEST_F(HangE2eTest, AStandardStreamNobodyReadsGivesWayToSigterm) {
  struct Case {
    const char* what;
    int fd;
    int zones;  // beyond THM0
    bool prefill;
  } cases[] = {
      // About 150 bytes a zone: the report is far larger than the 64 KiB pipe.
      {"standard output, a pipe already full", 1, 0, true},
      // The first message (no display) blocks: the signal comes before it.
      {"standard error, a pipe already full", 2, 0, true},
      {"standard output, a report larger than the pipe", 1, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n = 1; n <= c.zones; ++n) {
      char path[32];
      std::snprintf(path, sizeof path, "\\_TZ_.Z%03d", n);
      run_.Tree().AddZone(n, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}}, path);
    }
    TestPipe pipe(c.prefill);
    ASSERT_GE(pipe.write, 0);
    run_.Start({.beforeExec = [&] { dup2(pipe.write, c.fd); }});
    ASSERT_TRUE(BlockedInPipeWrite(run_.Program().pid())) << "never blocked in its write";
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM, kEndDeadline));
    const std::string taken = pipe.Drain().substr(pipe.prefilled);
    if (c.fd == 1 && !c.prefill) {
      EXPECT_GT(taken.size(), 60000u);
      EXPECT_EQ(taken.rfind("WM_ADJUSTWINDOWPOS rc=0\nThermal zone \"THM0\"\n", 0), 0u) << taken.substr(0, 200);
      EXPECT_EQ(taken.back(), '\n') << "a torn line in the pipe";
    }
    run_.Stop();
  }
}

// The log a FIFO whose reader stalls with the FIFO full: a writer would block
// for ever. The program never writes to it and ends on SIGTERM.
TEST_F(HangE2eTest, ALogThatIsAStalledFifoIsSkipped) {
  ASSERT_EQ(mkfifo(run_.LogPath().c_str(), 0644), 0);
  const int reader = open(run_.LogPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int writer = open(run_.LogPath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::size_t filled = 0;
  char block[4096] = {};
  for (ssize_t n; (n = write(writer, block, sizeof block)) > 0;) filled += static_cast<std::size_t>(n);
  close(writer);

  // Three ticks that would each append a line: the fourth has read the zone.
  FileOpens zoneReads(fs::path(run_.Tree().Root()) / SysfsTree::ZoneDir(0) / "temp");
  run_.Start();
  ASSERT_TRUE(zoneReads.WaitFor(4)) << Stderr();
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM, kEndDeadline));
  std::size_t inFifo = 0;
  char buf[65536];
  for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) inFifo += static_cast<std::size_t>(n);
  close(reader);
  EXPECT_EQ(inFifo, filled) << "the program wrote to the FIFO";
  EXPECT_EQ(Stderr().find("kalor.log"), std::string::npos) << Stderr();
  EXPECT_NE(run_.Stdout().find("Thermal zone \"THM0\"\n"), std::string::npos);
}

// Descriptors 0, 1 or 2 closed under X: they are /dev/null before the display
// connection is made, so the report never goes into the X protocol stream
// and the program logs on until SIGTERM.
TEST_F(HangE2eTest, AClosedStandardStreamUnderXIsDevNull) {
  PrivateXServer server;
  if (!server.Start(run_.Dir(), XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb (install xvfb)";
  struct Case {
    const char* what;
    std::vector<int> closed;
  } cases[] = {
      {"standard output", {1}},
      {"standard error", {2}},
      {"all three", {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(run_.LogPath(), ignored);
    run_.Start({.env = {"DISPLAY=" + server.Name()}, .beforeExec = [&] {
                  for (int fd : c.closed) close(fd);
                }});
    ASSERT_TRUE(WaitForLinesOrEnd(3, 15s));
    for (int fd : c.closed) EXPECT_EQ(FdTarget(run_.Program().pid(), fd), "/dev/null") << "descriptor " << fd;
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM, kEndDeadline));
    EXPECT_TRUE(kalorvik::testing::WellFormed(kalorvik::testing::ReadLog(run_.LogPath())));
    run_.Stop();
  }
}

// What the parent leaves for the close signals: SIGHUP ignored (nohup),
// SIGTERM blocked, or SIGTERM already pending and blocked when the program
// starts, so that it arrives at the very first moment.
TEST_F(HangE2eTest, CloseSignalsWhateverTheParentLeft) {
  struct Case {
    const char* what;
    bool ignoreHangup, blockTerm, pendingTerm;
  } cases[] = {
      {"SIGHUP ignored: SIGHUP does not end it, SIGTERM does", true, false, false},
      {"SIGTERM blocked", false, true, false},
      {"SIGTERM pending at start-up: it ends by itself", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(run_.LogPath(), ignored);
    run_.Start({.beforeExec = [&] {
      if (c.ignoreHangup) signal(SIGHUP, SIG_IGN);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTERM);
      if (c.blockTerm) sigprocmask(SIG_BLOCK, &set, nullptr);
      if (c.pendingTerm) raise(SIGTERM);
    }});
    if (c.pendingTerm) {
      EXPECT_TRUE(run_.EndedCleanly(run_.Program().WaitEnded(kEndDeadline)));
      // Through the normal path: the window services started, then the close.
      EXPECT_NE(Stderr().find("running without a window"), std::string::npos) << Stderr();
      EXPECT_FALSE(fs::exists(run_.LogPath())) << "a tick ran after the close request";
      run_.Stop();
      continue;
    }
    ASSERT_TRUE(WaitForLinesOrEnd(1, 10s));
    if (c.ignoreHangup) {
      kill(run_.Program().pid(), SIGHUP);
      const std::size_t before = kalorvik::testing::ReadLog(run_.LogPath()).lines.size();
      ASSERT_TRUE(WaitForLinesOrEnd(before + 2, 10s));
    }
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM, kEndDeadline));
    EXPECT_TRUE(kalorvik::testing::WellFormed(kalorvik::testing::ReadLog(run_.LogPath())));
    run_.Stop();
  }
}

// Standard output a pipe: the report arrives as it is printed (at the first
// tick), while the program still runs, not when it ends.
TEST_F(HangE2eTest, TheReportReachesAPipeWhileTheProgramRuns) {
  TestPipe pipe(false);
  ASSERT_GE(pipe.write, 0);
  run_.Start({.beforeExec = [&] { dup2(pipe.write, 1); }});
  std::string report;
  ASSERT_TRUE(WaitFor(
      [&] {
        report += pipe.Drain();
        const std::size_t last = report.find("Active cooling temperature");
        return last != std::string::npos && report.find('\n', last) != std::string::npos;
      },
      10s))
      << report;
  EXPECT_TRUE(run_.Program().Running());
  EXPECT_EQ(report.rfind("WM_ADJUSTWINDOWPOS rc=0\nThermal zone \"THM0\"\n", 0), 0u) << report;
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM, kEndDeadline));
}

}  // namespace
