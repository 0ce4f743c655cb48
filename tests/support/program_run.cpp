/*
 * Puts together the command line, environment and directories for one run of the built program and
 * hands them to Child. Launch does this for any caller; Start keeps the result as the run's own
 * program, which Signal then needs.
 */
#include "program_run.h"

#include <signal.h>

namespace kalorvik::testing {

namespace fs = std::filesystem;

ProgramRun::ProgramRun(const std::string& prefix) : scratch_(prefix) {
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
  // A launcher's first word must be a path, since Child does not search PATH.
  argv.push_back(KALORVIK_BINARY);
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = options.env;
  const std::string root = options.sysfsRoot.value_or(tree_.Root());
  if (!root.empty()) env.push_back("KALORVIK_SYSFS_ROOT=" + root);
  const fs::path output = options.output.empty() ? Dir() : options.output;
  return std::make_unique<Child>(argv, Environment(env), options.cwd.empty() ? RunDir() : options.cwd,
                                 output / "stdout.txt", output / "stderr.txt", -1, options.beforeExec);
}

Child& ProgramRun::Start(const RunOptions& options) {
  // The old program must end before the new one truncates the same stdout.txt and stderr.txt.
  program_.reset();
  program_ = Launch(options);
  return *program_;
}

std::optional<int> ProgramRun::Signal(int signal, std::chrono::milliseconds deadline) {
  kill(program_->pid(), signal);
  return program_->WaitEnded(deadline);
}

}  // namespace kalorvik::testing
