// build/kalorvik headless under valgrind's memcheck over a small sysfs tree,
// in a fresh directory, ended by SIGTERM after a few ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log_lines.h"
#include "program_process.h"
#include "scratch_directory.h"
#include "sysfs_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::LogLines;
using kalorvik::testing::ReadFile;

class MemcheckTest : public ::testing::Test {
 protected:
  // Must stay declared before dir_, which is initialised from it.
  kalorvik::testing::ScratchDirectory scratch_{"kalorvik-valgrind"};
  const fs::path dir_ = scratch_.Path();
};

TEST_F(MemcheckTest, AFewTicksHeadlessReportNoErrorsAndEndCleanly) {
  kalorvik::testing::SysfsTree tree;
  // Temperatures are in thousandths of a degree: 39500 and the trip points 32000, 30000 and 35000
  // are expected in the log as 39.5 32.0 30.0 35.0.
  tree.AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}}, "\\_TZ_.THM0");
  tree.AddProcessor(0, "\\_SB_.CPUS.C000");
  tree.AddFan(2, "\\_SB_.FAN0");
  tree.Bind(0, 0, 1);
  tree.Bind(0, 2, 2);

  const fs::path valgrindLog = dir_ / "memcheck.txt";
  // Memory errors and definite leaks turn the exit code into 99, which the check for 0 below
  // catches.
  std::vector<std::string> argv = {VALGRIND_PROGRAM,
                                   "--error-exitcode=99",
                                   "--leak-check=full",
                                   "--errors-for-leak-kinds=definite",
                                   "--log-file=" + valgrindLog.string(),
                                   KALORVIK_BINARY};
  // Inherited KALORVIK_ settings are dropped so that they cannot alter the run; the sysfs root is
  // added after the filter, which would remove it.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "KALORVIK_", 9) != 0) env.push_back(*e);
  env.push_back("KALORVIK_SYSFS_ROOT=" + tree.Root());

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The log is looked for in dir_ by the parent, and the two output files are opened by relative
    // name, so the directory changes first.
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The pointers refer into argv and env, which stay untouched until execve; both arrays need
    // the closing null.
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }

  // Three ticks or so; the deadline only keeps a hung run from blocking.
  int status = 0;
  // Set when waitpid has already reaped the child inside the condition. That also makes the wait
  // succeed, so it is tested first, and the pid must not be signalled or waited for again.
  bool ended = false;
  const ::testing::AssertionResult ticked = kalorvik::testing::WaitForLog(
      dir_ / "kalor.log",
      [&](const LogLines& log) { return log.lines.size() >= 3 || (ended = waitpid(pid, &status, WNOHANG) == pid); },
      std::chrono::seconds(90));
  if (ended) FAIL() << "ended early, status " << status << "\n" << ReadFile(valgrindLog);
  kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Checked only after the child is reaped, so a run that logged too little leaves no process
  // behind.
  EXPECT_TRUE(ticked);

  const std::string report = ReadFile(valgrindLog);
  // A process killed by SIGTERM itself would fail here: the program has to handle the signal and
  // exit with 0.
  ASSERT_TRUE(WIFEXITED(status)) << report;
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;

  const LogLines log = kalorvik::testing::ReadLog(dir_ / "kalor.log");
  EXPECT_GE(log.lines.size(), 3u);
  EXPECT_TRUE(kalorvik::testing::WellFormed(log));
  EXPECT_TRUE(kalorvik::testing::AllTemperatures(log, "39.5 32.0 30.0 35.0"));
  EXPECT_NE(ReadFile(dir_ / "stdout.txt").find("Thermal zone \"THM0\""), std::string::npos);
}

}  // namespace
