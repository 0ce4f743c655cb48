// A Wayland compositor of the test's own (sway, weston, mutter or KWin, headless),
// in a runtime directory of its own, and the tools that look at it (swaymsg,
// grim, weston-debug). sway refuses to run as root: a test run as root
// hands the compositor, its tools and the program to the user nobody.
//
//   kalorvik::testing::Compositor sway;
//   if (!sway.StartSway(run.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 640x480\n")) GTEST_SKIP();
//   HandOver(run.Dir());
//   run.Start({.env = sway.ClientEnvironment(), .beforeExec = sway.AsItsUser()});
//   sway.Tool({GRIM_PROGRAM, "shot.png"});
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"

namespace kalorvik::testing {

// Who runs the compositor, its clients and the program.
struct CompositorUser {
  uid_t uid;
  gid_t gid;
  bool handedOver;  // the test runs as root and gives them to nobody
};
CompositorUser TheCompositorUser();

// `path` and everything below it made the compositor user's.
void HandOver(const std::filesystem::path& path);

class Compositor {
 public:
  Compositor() = default;
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // sway on the headless back end with the pixman renderer, its config the
  // given text; false when `sway` is empty or it did not come up.
  // With `xwayland`, its XWayland too (XDisplay()).
  bool StartSway(const std::filesystem::path& dir, const std::string& sway, const std::string& config,
                 bool xwayland = false);
  // sway nested in `parent`, its outputs windows of the parent's (WL-1, ...).
  bool StartNestedSway(const Compositor& parent, const std::string& sway, int outputs);
  // weston on its headless back end with its debug protocol, drawing with
  // pixman so that screenshots show the clients.
  bool StartWeston(const std::filesystem::path& dir, const std::string& weston);
  // mutter headless without Xwayland, one virtual monitor, on a session bus
  // of its own (dbus-daemon as the compositor's user, activating nothing).
  bool StartMutter(const std::filesystem::path& dir, const std::string& mutter, const std::string& dbusDaemon);
  // kwin_wayland (a copy, without the original's file capability) on a
  // virtual output with its XWayland, on a session bus of its own.
  bool StartKwin(const std::filesystem::path& dir, const std::string& kwin, const std::string& dbusDaemon);

  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for a client of this compositor.
  std::vector<std::string> ClientEnvironment() const;
  // For a child's beforeExec: drops to the compositor's user.
  std::function<void()> AsItsUser() const;
  // Runs a client to its end; its standard output, or nothing when it failed.
  std::optional<std::string> Tool(const std::vector<std::string>& argv) const;
  // swaymsg (beside the sway started) with this sway's socket.
  std::optional<std::string> Swaymsg(const std::vector<std::string>& args) const;

  // The compositor's own X server where it started one: DISPLAY and
  // XAUTHORITY for its clients.
  const std::string& XDisplay() const { return xDisplay_; }
  const std::string& XAuthority() const { return xAuthority_; }
  const std::filesystem::path& RuntimeDir() const { return runtime_; }
  const std::string& Socket() const { return socket_; }
  Child& Process() { return *process_; }

 private:
  bool WaitForSocket(const std::vector<std::string>& before);
  // `dir` the compositor's, and a private runtime directory in it.
  void UseDirectories(const std::filesystem::path& dir);
  // A session bus of the compositor's own in its directory; the environment
  // of a compositor on it, empty when the bus did not come up.
  std::vector<std::string> StartBus(const std::string& dbusDaemon);
  std::filesystem::path dir_, runtime_;
  std::string socket_, swaysock_, swaymsg_, xDisplay_, xAuthority_;
  std::unique_ptr<Child> bus_;  // ends after the compositor
  std::unique_ptr<Child> process_;
};

}  // namespace kalorvik::testing
