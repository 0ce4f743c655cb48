// Standard output and error a terminal that nobody reads (a pty whose master
// is held and never read, as a stopped tmux server leaves it), with a report
// far larger than the terminal takes: the log still starts within the
// start-up's allowance, and SIGTERM ends the program cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "log_lines.h"
#include "program_run.h"

namespace {

using namespace std::chrono_literals;

// About 150 bytes a zone: far more than a pty holds for a reader.
constexpr int kZones = 400;
// Generous against the second the start-up may wait, short against a hang.
constexpr auto kFirstLinesDeadline = 10s;
constexpr auto kEndDeadline = 5s;

// A pty's master that is held and never read, and its slave's path.
struct UnreadTerminal {
  int master = -1;
  std::string slave;
  UnreadTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[64];
    if (ptsname_r(master, name, sizeof name) == 0) slave = name;
  }
  UnreadTerminal(const UnreadTerminal&) = delete;
  UnreadTerminal& operator=(const UnreadTerminal&) = delete;
  ~UnreadTerminal() {
    if (master >= 0) close(master);
  }
};

TEST(TerminalE2eTest, ATerminalNobodyReadsDelaysTheLogByTheStartUpAllowanceAtMost) {
  kalorvik::testing::ProgramRun run("kalorvik-terminal");
  for (int n = 0; n < kZones; ++n) {
    char path[32];
    std::snprintf(path, sizeof path, "\\_TZ_.Z%03d", n);
    run.Tree().AddZone(n, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}}, path);
  }
  UnreadTerminal terminal;
  ASSERT_FALSE(terminal.slave.empty()) << "no pty";
  const std::string slave = terminal.slave;
  run.Start({.beforeExec = [slave] {
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }});

  EXPECT_TRUE(kalorvik::testing::WaitForLogLines(run.LogPath(), 2, kFirstLinesDeadline));
  ASSERT_TRUE(run.Program().Running()) << "the program ended by itself";
  const std::optional<int> status = run.Signal(SIGTERM, kEndDeadline);
  ASSERT_TRUE(status.has_value()) << "still running " << kEndDeadline.count() << " s after SIGTERM";
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(kalorvik::testing::WellFormed(kalorvik::testing::ReadLog(run.LogPath())));
}

}  // namespace
