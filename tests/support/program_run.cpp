/*
 * Runs the program under test in a scratch directory and judges how it ends. Launch() turns the
 * options into a command line, environment and output paths for a Child, and Start() keeps one
 * such child as the run's program, which the signal methods then act on. Progress is read from the
 * log the program writes, one whole line for a tick.
 */
#include "program_run.h"

#include "log_lines.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

namespace kalorvik::testing {

namespace fs = std::filesystem;

ProgramRun::ProgramRun(const std::string& prefix) : scratch_(prefix) {
  // The directory must exist before a launch, being the child's default working directory.
  fs::create_directory(RunDir());
}

std::string ProgramRun::Stdout() const {
  return ReadFile(Dir() / "stdout.txt");
}
std::string ProgramRun::Stderr() const {
  return ReadFile(Dir() / "stderr.txt");
}

std::unique_ptr<Child> ProgramRun::Launch(const RunOptions& options) const {
  std::vector<std::string> argv = options.launcher;
  argv.push_back(KALORVIK_BINARY);
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = options.env;
  // No value means the tree's root, while an empty string adds no variable at all.
  const std::string root = options.sysfsRoot.value_or(tree_.Root());
  if (!root.empty()) env.push_back("KALORVIK_SYSFS_ROOT=" + root);
  const fs::path output = options.output.empty() ? Dir() : options.output;
  return std::make_unique<Child>(argv, Environment(env), options.cwd.empty() ? RunDir() : options.cwd,
                                 output / "stdout.txt", output / "stderr.txt", -1, options.beforeExec);
}

Child& ProgramRun::Start(const RunOptions& options) {
  // The old program must end before the new one starts; assigning alone would launch first and let
  // both write to the same files.
  program_.reset();
  program_ = Launch(options);
  return *program_;
}

std::optional<int> ProgramRun::Signal(int signal, std::chrono::milliseconds deadline) {
  // Needs an earlier Start(): program_ is not checked for null here.
  kill(program_->pid(), signal);
  return program_->WaitEnded(deadline);
}

::testing::AssertionResult ProgramRun::EndsCleanlyOn(int signal, std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  if (!program_ || !program_->Running())
    return ::testing::AssertionFailure() << "the program ended by itself before signal " << signal << "\n" << Stderr();
  const auto sent = Clock::now();
  kill(program_->pid(), signal);
  // A fine poll: the time to the end is a figure some tests print.
  while (program_->Running() && Clock::now() - sent < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  signalToEnd_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
  // The waiting is done, so a zero deadline just collects the status, or nothing if the program
  // outlasted the loop.
  const std::optional<int> status = program_->WaitEnded(std::chrono::milliseconds(0));
  if (!status)
    return ::testing::AssertionFailure() << "still running " << deadline.count() << " ms after signal " << signal
                                         << "\n"
                                         << Stderr();
  return EndedCleanly(status);
}

::testing::AssertionResult ProgramRun::EndedCleanly(const std::optional<int>& status) const {
  if (!status) return ::testing::AssertionFailure() << "still running\n" << Stderr();
  // A program killed by the signal itself lands here, so only one that handles it and exits can
  // pass.
  if (!WIFEXITED(*status)) return ::testing::AssertionFailure() << "wait status " << *status << "\n" << Stderr();
  if (WEXITSTATUS(*status) != 0)
    return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(*status) << "\n" << Stderr();
  return ::testing::AssertionSuccess();
}

std::size_t ProgramRun::Ticks() const {
  return ReadLog(LogPath()).lines.size();
}

::testing::AssertionResult ProgramRun::WaitForMoreTicks(std::size_t more) const {
  // The target is fixed at the call: with 3 lines now and `more` 2, it waits for 5.
  return WaitForLogLines(LogPath(), Ticks() + more);
}

}  // namespace kalorvik::testing
