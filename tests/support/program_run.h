// The built program run as a user runs it, in a scratch directory of the
// test's own over a sysfs tree of its own, for end-to-end and fault tests.
//
//   kalorvik::testing::ProgramRun run("kalorvik-e2e");
//   run.Tree().AddZone(0, "acpitz", 45000, {{"critical", 100000}}, "\\_TZ_.THM0");
//   run.Start({.env = {"DISPLAY=" + x.Name()}});  // in RunDir(), over Tree()
//   ASSERT_TRUE(WaitForLogLines(run.LogPath(), 1));  // log_lines.h reads the log
//   EXPECT_TRUE(run.EndsCleanlyOn(SIGTERM));  // running, then status 0 in time
//   EXPECT_NE(run.Stdout().find("Thermal zone"), std::string::npos);
//
// A program still running when the run goes is ended first (as Child ends
// it), then the directory and the tree go. KALORVIK_BINARY, the built
// program's path, comes with the library.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_process.h"
#include "scratch_directory.h"
#include "sysfs_tree.h"

namespace kalorvik::testing {

// How one start differs from the plain one.
struct RunOptions {
  std::vector<std::string> args = {};  // after the program's path
  std::vector<std::string> env = {};   // beside KALORVIK_SYSFS_ROOT, e.g. "DISPLAY=:5"
  // Another KALORVIK_SYSFS_ROOT than the tree's; an empty one sets none.
  std::optional<std::string> sysfsRoot = std::nullopt;
  // A command the program is started through, the program's path after it.
  std::vector<std::string> launcher = {};
  std::filesystem::path cwd = {};     // instead of RunDir()
  std::filesystem::path output = {};  // where stdout.txt and stderr.txt go, instead of Dir()
  std::function<void()> beforeExec = {};
};

class ProgramRun {
 public:
  explicit ProgramRun(const std::string& prefix = "kalorvik-e2e");
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The scratch directory, and run/ inside it: the program's current directory.
  const std::filesystem::path& Dir() const { return scratch_.Path(); }
  std::filesystem::path RunDir() const { return Dir() / "run"; }
  std::filesystem::path LogPath() const { return RunDir() / "kalor.log"; }
  SysfsTree& Tree() { return tree_; }

  std::string Stdout() const;
  std::string Stderr() const;

  // A program of the caller's own, ended when it goes.
  std::unique_ptr<Child> Launch(const RunOptions& options = {}) const;
  // The run's program, ending the one before.
  Child& Start(const RunOptions& options = {});
  Child& Program() { return *program_; }
  // Sends `signal` to the run's program; its wait status once it has ended,
  // or nothing at the deadline.
  std::optional<int> Signal(int signal, std::chrono::milliseconds deadline = kDeadline);
  // Sends `signal` to the run's program and waits for its end: success when
  // it was running and exited with status 0 within `deadline`; a failure
  // says which did not hold and shows standard error.
  ::testing::AssertionResult EndsCleanlyOn(int signal, std::chrono::milliseconds deadline = kDeadline);
  // The same for an end that came otherwise, from its wait status (nothing:
  // still running).
  ::testing::AssertionResult EndedCleanly(const std::optional<int>& status) const;
  // Whole lines in the log so far: a tick each.
  std::size_t Ticks() const;
  // Until the log has `more` whole lines beyond those it has now.
  ::testing::AssertionResult WaitForMoreTicks(std::size_t more) const;
  // From the last EndsCleanlyOn's signal to the end it saw.
  std::chrono::milliseconds SignalToEnd() const { return signalToEnd_; }
  // Ends the run's program as its going does.
  void Stop() { program_.reset(); }

 private:
  // Declared in the order they come; the program goes first.
  ScratchDirectory scratch_;
  SysfsTree tree_;
  std::unique_ptr<Child> program_;
  std::chrono::milliseconds signalToEnd_{0};
};

}  // namespace kalorvik::testing
