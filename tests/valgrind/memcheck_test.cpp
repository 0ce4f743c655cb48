// build/kalorvik headless under valgrind's memcheck over a small sysfs tree,
// in a fresh directory, ended by SIGTERM after a few ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_directory.h"
#include "sysfs_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class MemcheckTest : public ::testing::Test {
 protected:
  kalorvik::testing::ScratchDirectory scratch_{"kalorvik-valgrind"};
  const fs::path dir_ = scratch_.Path();
};

TEST_F(MemcheckTest, AFewTicksHeadlessReportNoErrorsAndEndCleanly) {
  kalorvik::testing::SysfsTree tree;
  tree.AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}}, "\\_TZ_.THM0");
  tree.AddProcessor(0, "\\_SB_.CPUS.C000");
  tree.AddFan(2, "\\_SB_.FAN0");
  tree.Bind(0, 0, 1);
  tree.Bind(0, 2, 2);

  const fs::path valgrindLog = dir_ / "memcheck.txt";
  std::vector<std::string> argv = {VALGRIND_PROGRAM,
                                   "--error-exitcode=99",
                                   "--leak-check=full",
                                   "--errors-for-leak-kinds=definite",
                                   "--log-file=" + valgrindLog.string(),
                                   KALORVIK_BINARY};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "KALORVIK_", 9) != 0) env.push_back(*e);
  env.push_back("KALORVIK_SYSFS_ROOT=" + tree.Root());

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }

  // Three ticks or so; the deadline only keeps a hung run from blocking.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (Lines(ReadFile(dir_ / "kalor.log")) < 3 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "ended early, status " << status << "\n"
                                                       << ReadFile(valgrindLog);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  const std::string report = ReadFile(valgrindLog);
  ASSERT_TRUE(WIFEXITED(status)) << report;
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;

  const std::string log = ReadFile(dir_ / "kalor.log");
  const std::regex line(R"(39\.5 32\.0 30\.0 35\.0 \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\r\n)");
  std::size_t lines = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) ++lines;
  EXPECT_GE(lines, 3u) << log;
  EXPECT_EQ(lines, Lines(log)) << "every line whole:\n" << log;
  EXPECT_NE(ReadFile(dir_ / "stdout.txt").find("Thermal zone \"THM0\""), std::string::npos);
}

}  // namespace
