/*
 * Starts programs with fork and execve, follows them by polling, and ends them when their object
 * goes. Running and WaitEnded both rest on Poll, which reaps the process once and keeps its status
 * from then on. The X server is such a child with a pipe as its descriptor 3; Start reads the
 * display number from that pipe before it connects.
 */
#include "program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace kalorvik::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look after the deadline: the condition is tested at least once even with a deadline
  // of 0, and a success during the final sleep still counts.
  return condition();
}

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  // A variable of `extra` replaces the inherited one: the first of a name is
  // the one getenv finds.
  auto named = [&](const char* e) {
    for (const std::string& x : extra) {
      const std::size_t eq = x.find('=');
      // The '=' is part of the comparison, so an extra HOME=/x replaces HOME but leaves HOMEPAGE
      // alone.
      if (eq != std::string::npos && std::strncmp(e, x.c_str(), eq + 1) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
        std::strncmp(*e, "KALORVIK_", 9) != 0 && std::strncmp(*e, "GDK_SCALE=", 10) != 0 &&
        std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
        !named(*e))
      env.push_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& cwd,
             const fs::path& out, const fs::path& err, int keepFd, const std::function<void()>& beforeExec) {
  pid_ = fork();
  // The parent does not learn here whether the program came up: a failed chdir shows later as exit
  // code 126, a failed execve as 127.
  if (pid_ != 0) return;
  // The directory changes first, so relative output and program paths are taken from `cwd`.
  if (chdir(cwd.c_str()) != 0) _exit(126);
  int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(o, STDOUT_FILENO);
  dup2(e, STDERR_FILENO);
  // Comes after `out` was copied to standard output, since open may have returned 3 for it.
  if (keepFd >= 0) dup2(keepFd, 3);
  if (beforeExec) beforeExec();
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : env) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  // _exit skips the exit handlers and the unflushed stdio buffers copied from the test process.
  _exit(127);
}

Child::~Child() {
  // The pid check matters after a failed fork: kill with -1 would signal every process it may
  // reach.
  if (pid_ <= 0 || !Running()) return;
  kill(pid_, SIGTERM);
  WaitFor([&] { return !Running(); }, std::chrono::seconds(5));
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Child::Running() {
  Poll();
  return !status_;
}

std::optional<int> Child::WaitEnded(std::chrono::milliseconds deadline) {
  WaitFor([&] { return !Running(); }, deadline);
  return status_;
}

void Child::Poll() {
  if (status_ || pid_ <= 0) return;
  int status = 0;
  // Without WUNTRACED a stopped process still counts as running. The status is the raw one from
  // wait4, to be taken apart with WIFEXITED and its relatives.
  if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) status_ = status;
}

bool PrivateXServer::Start(const fs::path& dir, const std::string& xvfb, int width, int height, int depth,
                           const std::string& visualClass) {
  if (xvfb.empty() || access(xvfb.c_str(), X_OK) != 0) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::vector<std::string> argv{
      xvfb,        "-displayfd", "3",
      "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
      "-nolisten", "tcp"};
  if (!visualClass.empty()) argv.insert(argv.end(), {"-cc", visualClass});
  server_ = std::make_unique<Child>(argv, Environment({}), dir, dir / "xvfb.out", dir / "xvfb.err", fds[1]);
  // With the parent's write end open, a server that dies early would never give end of file, and
  // the loop would sit out its deadline.
  close(fds[1]);
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  const auto end = Clock::now() + kDeadline;
  while (Clock::now() < end && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      number += c;
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return false;
  // The line "99\n" becomes the display name ":99".
  display_ = ":" + number.substr(0, number.find('\n'));
  WaitFor([&] {
    connection_ = XOpenDisplay(display_.c_str());
    return connection_ != nullptr;
  });
  return connection_ != nullptr;
}

void PrivateXServer::Kill() {
  if (!server_ || server_->pid() <= 0) return;
  // Our own connection goes first: Xlib cannot close one whose server is gone.
  if (connection_ != nullptr) XCloseDisplay(connection_);
  connection_ = nullptr;
  kill(server_->pid(), SIGKILL);
  server_->WaitEnded();
  // A killed server leaves its lock file and socket behind.
  const std::string number = display_.substr(1);
  std::error_code ignored;
  fs::remove("/tmp/.X" + number + "-lock", ignored);
  fs::remove("/tmp/.X11-unix/X" + number, ignored);
}

PrivateXServer::~PrivateXServer() {
  // This body runs before the members go, so the connection is closed while the server still
  // lives.
  if (connection_ != nullptr) XCloseDisplay(connection_);
}

}  // namespace kalorvik::testing
