// Running the built program as a user would, for end-to-end and fault
// tests: a child process with its own environment and output files, polling
// with a generous deadline, and an Xvfb of the test's own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wait_for.h"

namespace kalorvik::testing {

std::string ReadFile(const std::filesystem::path& path);

// The environment of this process without DISPLAY, WAYLAND_DISPLAY,
// KALORVIK_*, GDK_SCALE (the window's scale is a test's own choice) and the
// session bus (DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR), plus `extra`
// (which replaces what it names).
std::vector<std::string> Environment(const std::vector<std::string>& extra);

// A child process with its own environment, standard output and error going
// to files; `keepFd` becomes its descriptor 3; `beforeExec` runs in the child
// last (to change descriptors, signal dispositions, the mask). Asked to end with SIGTERM when
// it goes (an X server then removes its socket and lock file), killed when
// it will not.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::filesystem::path& cwd,
        const std::filesystem::path& out, const std::filesystem::path& err, int keepFd = -1,
        const std::function<void()>& beforeExec = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // The wait status once the process has ended, or nothing at the deadline.
  std::optional<int> WaitEnded(std::chrono::milliseconds deadline = kDeadline);
  // What the process used, once it has ended.
  const rusage& Usage() const { return usage_; }

 private:
  void Poll();
  pid_t pid_ = -1;
  std::optional<int> status_;
  rusage usage_{};
};

// An Xvfb of the test's own on a display number it picks itself, and a
// connection to it.
class PrivateXServer {
 public:
  // False when `xvfb` is empty or not executable, or the server did not come up.
  // `visualClass`, when not empty, is Xvfb's -cc class number for the screen.
  bool Start(const std::filesystem::path& dir, const std::string& xvfb, int width = 640, int height = 480,
             int depth = 24, const std::string& visualClass = "");
  ~PrivateXServer();
  const std::string& Name() const { return display_; }
  Display* Connection() const { return connection_; }
  // The server's process, for stopping and continuing it.
  pid_t Pid() const { return server_ ? server_->pid() : -1; }
  // The server dies at once, as when it crashes; Connection() is then null.
  void Kill();

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
  Display* connection_ = nullptr;
};

}  // namespace kalorvik::testing
