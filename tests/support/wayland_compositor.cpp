/*
 * Starts a compositor as a child process and holds a test back until clients can use it. Each
 * start checks the program, lays out directories, writes what the compositor reads, gives the
 * files to the user it will run as, then spawns it and polls for its socket. That order matters,
 * since the child has already dropped to that user when it opens its files. The socket name, IPC
 * path and X display found on the way stay in the object, and the client environment and the tool
 * runs are built from them.
 */
#include "wayland_compositor.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kalorvik::testing {

namespace fs = std::filesystem;

namespace {

// Lists socket names such as "wayland-1" and leaves out the "wayland-1.lock" beside it. A
// directory that cannot be opened gives an empty list, because the iterator then starts at its
// end.
std::vector<std::string> Sockets(const fs::path& runtime) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(runtime, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos && entry.is_socket(ec))
      found.push_back(name);
  }
  return found;
}

// The environment for a compositor of the test's own: none of the session's
// sway socket.
std::vector<std::string> CompositorEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env = Environment(extra);
  // The filter runs over the finished list, so a SWAYSOCK among the extras would go as well.
  // Tool() calls Environment() directly for that reason: it has to pass one on.
  env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& v) { return v.rfind("SWAYSOCK=", 0) == 0; }),
            env.end());
  return env;
}

// A socket file shows up at bind, but connect succeeds only once the owner listens, so this tells
// a compositor that is ready from one still starting. The connection is closed at once and nothing
// is sent over it.
bool TakesConnections(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address is zeroed and the last byte is never written, so the path stays terminated
  // whatever its length.
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// An empty path counts as not executable, so a start method given no program returns false before
// it creates any file.
bool Executable(const std::string& path) {
  return !path.empty() && access(path.c_str(), X_OK) == 0;
}

}  // namespace

// For a test not run as root these are its own ids with handedOver false, which turns HandOver()
// and the AsItsUser() callback into no-ops.
CompositorUser TheCompositorUser() {
  if (geteuid() == 0) return {65534, 65534, true};
  return {geteuid(), getegid(), false};
}

// Covers what exists at the time of the call; a file the test writes later stays root's until the
// next call. A failure on `path` itself ends the work, while failures on entries below it are
// ignored.
void HandOver(const fs::path& path) {
  const CompositorUser user = TheCompositorUser();
  if (!user.handedOver) return;
  std::error_code ec;
  if (lchown(path.c_str(), user.uid, user.gid) != 0) return;
  // symlink_status looks at the link, not its target, and lchown does the same, so a symbolic link
  // is never followed to files outside the tree.
  if (!fs::is_directory(fs::symlink_status(path, ec))) return;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    (void)!lchown(it->path().c_str(), user.uid, user.gid);
}

Compositor::~Compositor() {
  // SIGTERM from the child's going; a compositor stopped by a test is let go on first.
  if (process_ && process_->Running()) kill(process_->pid(), SIGCONT);
  // Ended here, while bus_ is still alive, so a compositor on its own bus can shut down with the
  // bus present.
  process_.reset();
}

// The user is looked up now and captured by value, so the callback does not depend on this object
// when it runs in the child.
std::function<void()> Compositor::AsItsUser() const {
  const CompositorUser user = TheCompositorUser();
  return [user] {
    if (!user.handedOver) return;
    // Groups go first and the user id last, because a process that has given up root may no longer
    // change its groups. Setting the real, effective and saved ids together leaves no way back. If
    // a step fails the child exits instead of running the program as root.
    if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0)
      _exit(125);
  };
}

// Meaningful only after a start has succeeded; until then the socket name is empty.
std::vector<std::string> Compositor::ClientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=" + socket_};
}

// Takes the first socket not listed in `before` as this compositor's and stores its name. A nested
// sway shares the parent's directory, so with "wayland-1" in `before` only a new name such as
// "wayland-2" is accepted. process_ must be set first.
bool Compositor::WaitForSocket(const std::vector<std::string>& before) {
  return WaitFor([&] {
    // A socket file can outlive its compositor, so a dead process never counts as ready.
    if (!process_->Running()) return false;
    for (const std::string& s : Sockets(runtime_))
      if (std::find(before.begin(), before.end(), s) == before.end()) {
        socket_ = s;
        return true;
      }
    return false;
  });
}

bool Compositor::StartSway(const fs::path& dir, const std::string& sway, const std::string& config, bool xwayland) {
  if (!Executable(sway)) return false;
  swaymsg_ = (fs::path(sway).parent_path() / "swaymsg").string();
  UseDirectories(dir / "sway");
  // With XWayland, a command sway runs once it is up says its DISPLAY.
  const fs::path xFile = dir_ / "xwayland";
  {
    // The inner scope closes the file, and so flushes it, before sway is started on it. The
    // XWayland command writes to a ".new" name and renames it, so the poll below never sees a
    // half-written file.
    std::ofstream out(dir_ / "config");
    if (xwayland)
      out << "xwayland enable\nexec echo \"$DISPLAY\" > " << xFile.string() << ".new && mv " << xFile.string()
          << ".new " << xFile.string() << "\n";
    else
      out << "xwayland disable\n";
    out << config;
  }
  // The whole of `dir` is handed over, not just the part below it, and only after the config is
  // written.
  HandOver(dir);
  const std::vector<std::string> env =
      CompositorEnvironment({"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + dir_.string(), "WLR_BACKENDS=headless",
                             "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=1"});
  process_ = std::make_unique<Child>(std::vector<std::string>{sway, "-c", (dir_ / "config").string()}, env, dir_,
                                     dir_ / "sway.out", dir_ / "sway.err", -1, AsItsUser());
  if (!WaitForSocket({})) return false;
  // sway puts its user id and process id in the name, for example sway-ipc.65534.1234.sock. The id
  // must be the compositor user's, not the test's; the child's pid fits because exec keeps it.
  swaysock_ = (runtime_ / ("sway-ipc." + std::to_string(TheCompositorUser().uid) + "." +
                           std::to_string(process_->pid()) + ".sock"))
                  .string();
  // Ready once its IPC answers with the outputs it has set up.
  if (!WaitFor([&] {
        // While the IPC is not answering, Swaymsg() returns nothing and the poll goes on.
        const auto outputs = Swaymsg({"-t", "get_outputs"});
        return outputs && outputs->find("\"active\": true") != std::string::npos;
      }))
    return false;
  if (!xwayland) return true;
  std::error_code ec;
  if (!WaitFor([&] { return fs::exists(xFile, ec); })) return false;
  std::istringstream said(ReadFile(xFile));
  std::getline(said, xDisplay_);
  // An empty DISPLAY still produces the file, with a blank line in it, so the text has to be
  // checked too.
  return !xDisplay_.empty();
}

// The parent must already be running. Its runtime directory is shared because a WAYLAND_DISPLAY
// name is looked up there; this is why UseDirectories(), which would set a separate one, is not
// called.
bool Compositor::StartNestedSway(const Compositor& parent, const std::string& sway, int outputs) {
  if (!Executable(sway)) return false;
  swaymsg_ = (fs::path(sway).parent_path() / "swaymsg").string();
  dir_ = parent.dir_.parent_path() / "nested-sway";
  runtime_ = parent.runtime_;
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "config") << "xwayland disable\n"; }
  HandOver(dir_);
  const std::vector<std::string> env =
      CompositorEnvironment({"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + dir_.string(),
                             "WAYLAND_DISPLAY=" + parent.socket_, "WLR_BACKENDS=wayland", "WLR_RENDERER=pixman",
                             "WLR_LIBINPUT_NO_DEVICES=1", "WLR_WL_OUTPUTS=" + std::to_string(outputs)});
  // Listed before the child starts; taken later, the list could already hold the new socket, which
  // would then never count as new.
  const std::vector<std::string> before = Sockets(runtime_);
  process_ = std::make_unique<Child>(std::vector<std::string>{sway, "-c", (dir_ / "config").string()}, env, dir_,
                                     dir_ / "sway.out", dir_ / "sway.err", -1, AsItsUser());
  if (!WaitForSocket(before)) return false;
  swaysock_ = (runtime_ / ("sway-ipc." + std::to_string(TheCompositorUser().uid) + "." +
                           std::to_string(process_->pid()) + ".sock"))
                  .string();
  return WaitFor([&] {
    const auto listed = Swaymsg({"-t", "get_outputs"});
    std::size_t active = 0;
    // Counts the active outputs; the step of one after each hit keeps find from returning the same
    // place again. With two outputs asked for, a listing that shows one gives 1 and the poll
    // continues.
    for (std::size_t at = 0; listed && (at = listed->find("\"active\": true", at)) != std::string::npos; ++at) ++active;
    return active == static_cast<std::size_t>(outputs);
  });
}

bool Compositor::StartWeston(const fs::path& dir, const std::string& weston) {
  if (!Executable(weston)) return false;
  UseDirectories(dir / "weston");
  HandOver(dir);
  const std::vector<std::string> env =
      CompositorEnvironment({"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + dir_.string()});
  // The socket name has to keep the "wayland-" prefix, which is what Sockets() looks for.
  process_ = std::make_unique<Child>(
      std::vector<std::string>{weston, "--backend=headless-backend.so", "--use-pixman", "--debug",
                               "--socket=wayland-kalorvik", "--idle-time=0", "--width=640", "--height=480"},
      env, dir_, dir_ / "weston.out", dir_ / "weston.err", -1, AsItsUser());
  return WaitForSocket({});
}

void Compositor::UseDirectories(const fs::path& dir) {
  dir_ = dir;
  runtime_ = dir_ / "runtime";
  fs::create_directories(runtime_);
  // The XDG rules ask for a runtime directory open to its owner alone. Callers must therefore hand
  // it over before starting a child under another user.
  fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
}

// Needs UseDirectories() to have run. The environment returned blanks DISPLAY and WAYLAND_DISPLAY,
// so the compositor does not take the session's display for its own.
std::vector<std::string> Compositor::StartBus(const std::string& dbusDaemon) {
  const fs::path bus = dir_ / "bus";
  std::ofstream(dir_ / "bus.conf")
      << "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" << bus.string()
      << "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n</busconfig>\n";
  // bus.conf was written after the caller's own hand-over, so the directory is passed on again.
  HandOver(dir_);
  bus_ = std::make_unique<Child>(
      std::vector<std::string>{dbusDaemon, "--config-file=" + (dir_ / "bus.conf").string(), "--nofork"},
      CompositorEnvironment({}), dir_, dir_ / "dbus.out", dir_ / "dbus.err", -1, AsItsUser());
  std::error_code ec;
  if (!WaitFor([&] { return fs::is_socket(bus, ec); })) return {};
  return CompositorEnvironment({"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + dir_.string(),
                                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string(), "DISPLAY=", "WAYLAND_DISPLAY="});
}

bool Compositor::StartMutter(const fs::path& dir, const std::string& mutter, const std::string& dbusDaemon) {
  if (!Executable(mutter) || !Executable(dbusDaemon)) return false;
  UseDirectories(dir / "mutter");
  HandOver(dir);
  // The bus must be up first, as its address is part of mutter's environment.
  const std::vector<std::string> env = StartBus(dbusDaemon);
  if (env.empty()) return false;
  process_ = std::make_unique<Child>(
      std::vector<std::string>{mutter, "--headless", "--wayland", "--no-x11", "--virtual-monitor", "640x480",
                               "--wayland-display", "wayland-kalorvik"},
      env, dir_, dir_ / "mutter.out", dir_ / "mutter.err", -1, AsItsUser());
  if (!WaitForSocket({})) return false;
  // The socket is there before mutter takes connections on it.
  return WaitFor([&] { return process_->Running() && TakesConnections(runtime_ / socket_); });
}

bool Compositor::StartKwin(const fs::path& dir, const std::string& kwin, const std::string& dbusDaemon) {
  if (!Executable(kwin) || !Executable(dbusDaemon)) return false;
  UseDirectories(dir / "kwin");
  fs::create_directories(dir_ / "bin");
  // A copy has no file capability, which the original's start may be
  // refused for; KWin takes its own platform plugin only under its name.
  const fs::path copy = dir_ / "bin" / "kwin_wayland";
  std::error_code ec;
  if (!fs::copy_file(kwin, copy, fs::copy_options::overwrite_existing, ec)) return false;
  // This replaces the copied mode with 0711; running a binary needs no read permission.
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // The session it starts says where its XWayland is, and ends with it.
  const fs::path xFile = dir_ / "xwayland";
  // The first line is the display, the second the authority file. The loop keeps the session alive
  // as long as its parent is, since KWin is told to exit when the session does.
  const std::string session = "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" > " + xFile.string() + ".new && mv " +
                              xFile.string() + ".new " + xFile.string() +
                              " && while kill -0 $PPID 2>/dev/null; do sleep 1; done";
  std::ofstream(dir_ / "session.sh") << "#!/bin/sh\n" << session << "\n";
  fs::permissions(dir_ / "session.sh", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  HandOver(dir);
  const std::vector<std::string> env = StartBus(dbusDaemon);
  if (env.empty()) return false;
  process_ = std::make_unique<Child>(
      std::vector<std::string>{copy.string(), "--virtual", "--xwayland", "--socket", "wayland-kalorvik", "--width",
                               "640", "--height", "480", "--exit-with-session", (dir_ / "session.sh").string()},
      env, dir_, dir_ / "kwin.out", dir_ / "kwin.err", -1, AsItsUser());
  if (!WaitForSocket({})) return false;
  if (!WaitFor([&] { return process_->Running() && fs::exists(xFile, ec); })) return false;
  std::istringstream said(ReadFile(xFile));
  std::getline(said, xDisplay_);
  std::getline(said, xAuthority_);
  // An empty authority is accepted, an empty display is not.
  return !xDisplay_.empty() && TakesConnections(runtime_ / socket_);
}

// A tool that overruns its 20 seconds, dies by a signal or exits with a status other than 0 gives
// nothing, whatever it printed.
std::optional<std::string> Compositor::Tool(const std::vector<std::string>& argv) const {
  std::vector<std::string> extra = ClientEnvironment();
  if (!swaysock_.empty()) extra.push_back("SWAYSOCK=" + swaysock_);
  // Shared by all compositors and counted up per call, so each run writes to file names of its
  // own.
  static int serial = 0;
  const std::string n = std::to_string(++serial);
  const fs::path out = dir_ / ("tool-" + n + ".out"), err = dir_ / ("tool-" + n + ".err");
  Child tool(argv, Environment(extra), dir_, out, err, -1, AsItsUser());
  const std::optional<int> status = tool.WaitEnded(std::chrono::seconds(20));
  // Read before the files are removed.
  std::string text = ReadFile(out);
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(err, ec);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return text;
}

// Works only for a sway, after swaysock_ is set; the other starts leave swaymsg_ empty.
std::optional<std::string> Compositor::Swaymsg(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {swaymsg_};
  argv.insert(argv.end(), args.begin(), args.end());
  return Tool(argv);
}

}  // namespace kalorvik::testing
