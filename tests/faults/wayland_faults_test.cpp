// The program against compositors that fail it: one that dies, one that
// freezes, one that never answers, ones that lack what the driver needs, one
// that closes every layer surface at once, and sockets that cannot be the
// compositor's. Each is one line on standard
// error at most, the next driver or the close, and never a hang or a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log_lines.h"
#include "program_run.h"
#include "wayland_compositor.h"

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::Child;
using kalorvik::testing::Compositor;
using kalorvik::testing::HandOver;
using kalorvik::testing::ReadFile;
using kalorvik::testing::ReadLog;
using kalorvik::testing::WaitFor;
using kalorvik::testing::WaitForLogLines;
using kalorvik::testing::WellFormed;
using Clock = std::chrono::steady_clock;

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find(part) != std::string::npos) found.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return found;
}

double CpuSeconds(const rusage& used) {
  return used.ru_utime.tv_sec + used.ru_utime.tv_usec / 1e6 + used.ru_stime.tv_sec + used.ru_stime.tv_usec / 1e6;
}

class WaylandFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}},
                        "\\_TZ_.THM0");
  }

  void StartOn(const Compositor& c) {
    HandOver(run_.Dir());
    HandOver(fs::path(run_.Tree().Root()).parent_path());
    run_.Start({.env = c.ClientEnvironment(), .beforeExec = c.AsItsUser()});
  }

  // A runtime directory of the test's own, private as a compositor's is.
  fs::path OwnRuntime() {
    const fs::path runtime = run_.Dir() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    return runtime;
  }

  // The bare compositor offering `told` on `socket` once it says it is
  // ready, what it says in `name`.out; null, the test failed, when it is
  // not ready in time.
  std::unique_ptr<Child> StartBare(const fs::path& socket, const std::vector<std::string>& told,
                                   const std::string& name) {
    std::vector<std::string> argv = {BARE_COMPOSITOR_PROGRAM, socket.string()};
    argv.insert(argv.end(), told.begin(), told.end());
    const fs::path out = run_.Dir() / (name + ".out"), err = run_.Dir() / (name + ".err");
    auto server = std::make_unique<Child>(argv, kalorvik::testing::Environment({}), run_.Dir(), out, err);
    if (!WaitFor([&] { return ReadFile(out).rfind("ready\n", 0) == 0; })) {
      ADD_FAILURE() << "the bare compositor is not ready\n" << ReadFile(out) << ReadFile(err);
      return nullptr;
    }
    return server;
  }

  // After the end: whole log lines and the report.
  void ExpectLogAndReport() {
    EXPECT_TRUE(kalorvik::testing::WellFormed(ReadLog(run_.LogPath())));
    EXPECT_NE(run_.Stdout().find("Thermal zone \"THM0\"\n"), std::string::npos) << run_.Stdout();
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-wl-faults"};
};

TEST_F(WaylandFaultsTest, AKilledCompositorEndsTheProgramWithoutSpinning) {
  Compositor sway;
  if (!sway.StartSway(run_.Dir(), SWAY_PROGRAM, "")) GTEST_SKIP() << "no sway to run under";
  const auto started = Clock::now();
  StartOn(sway);
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2)) << run_.Stderr();
  ASSERT_EQ(run_.Stderr().find("without a window"), std::string::npos) << run_.Stderr();

  kill(sway.Process().pid(), SIGKILL);
  EXPECT_TRUE(run_.EndedCleanly(run_.Program().WaitEnded()));
  ExpectLogAndReport();
  EXPECT_NE(run_.Stderr().find("lost the connection to the display"), std::string::npos) << run_.Stderr();
  // A loop that spins on the dead connection burns as much CPU as time passes.
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_LT(CpuSeconds(run_.Program().Usage()), wall / 2);
}

TEST_F(WaylandFaultsTest, AFrozenCompositorHoldsNeitherTheTicksNorTheClose) {
  Compositor sway;
  if (!sway.StartSway(run_.Dir(), SWAY_PROGRAM, "")) GTEST_SKIP() << "no sway to run under";
  StartOn(sway);
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2)) << run_.Stderr();
  ASSERT_EQ(run_.Stderr().find("without a window"), std::string::npos) << run_.Stderr();

  kill(sway.Process().pid(), SIGSTOP);
  const std::size_t before = ReadLog(run_.LogPath()).lines.size();
  // The temperature changes: a new picture and title for a compositor that
  // reads nothing.
  run_.Tree().SetZoneFile(0, "temp", "52000\n");
  EXPECT_TRUE(WaitForLogLines(run_.LogPath(), before + 3));
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectLogAndReport();
  kill(sway.Process().pid(), SIGCONT);
}

TEST_F(WaylandFaultsTest, WhatCannotBeTheCompositorIsOneLineAndTheProgramRunsWithoutAWindow) {
  const fs::path runtime = OwnRuntime();
  // Another user's runtime directory: nobody's, for a test run as root.
  const fs::path others = run_.Dir() / "others";
  fs::create_directory(others);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  }

  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> compositor;  // the bare compositor's globals, on runtime/bare
    const char* said;
  };
  const std::string longName(120, 'w');
  const std::string ownRuntime = "XDG_RUNTIME_DIR=" + runtime.string();
  const Case cases[] = {
      {"a socket that is not there", {ownRuntime, "WAYLAND_DISPLAY=nothing-here"}, {}, "cannot connect"},
      {"a name too long for a socket", {ownRuntime, "WAYLAND_DISPLAY=" + longName}, {}, "too long"},
      {"no runtime directory", {"XDG_RUNTIME_DIR=", "WAYLAND_DISPLAY=wayland-0"}, {}, "XDG_RUNTIME_DIR is not set"},
      {"a runtime directory that is not there",
       {"XDG_RUNTIME_DIR=" + (run_.Dir() / "missing").string(), "WAYLAND_DISPLAY=wayland-0"},
       {},
       "is not a directory"},
      {"another user's runtime directory",
       {"XDG_RUNTIME_DIR=" + (root ? others.string() : std::string("/")), "WAYLAND_DISPLAY=wayland-0"},
       {},
       "belongs to another user"},
      {"a compositor without wl_shm", {ownRuntime}, {"wl_compositor", "xdg_wm_base", "wl_output"}, "wl_shm"},
      {"a compositor without a shell", {ownRuntime}, {"wl_compositor", "wl_shm", "wl_output"}, "no shell"},
      {"a compositor that never answers", {ownRuntime}, {"silent"}, "does not answer"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Child> server;
    const std::string n = std::to_string(++serial);
    std::vector<std::string> env = c.env;
    if (!c.compositor.empty()) {
      if (!*BARE_COMPOSITOR_PROGRAM) {
        GTEST_SKIP() << "no bare compositor (libwayland-server) built";
      }
      const fs::path socket = runtime / "bare";
      server = StartBare(socket, c.compositor, "bare-" + n);
      ASSERT_TRUE(server);
      // An absolute path, which needs no runtime directory but is given one.
      env.push_back("WAYLAND_DISPLAY=" + socket.string());
    }
    // Each case's own log, so that its first line is this run's.
    fs::remove(run_.LogPath());
    run_.Start({.env = env});
    ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 1)) << run_.Stderr();
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
    ExpectLogAndReport();
    const std::string err = run_.Stderr();
    const auto said = LinesWith(err, "wayland");
    ASSERT_EQ(said.size(), 1u) << err;
    EXPECT_NE(said[0].find(c.said), std::string::npos) << err;
    EXPECT_NE(err.find("without a window"), std::string::npos) << err;
  }
}

// A toplevel's close event, which neither weston headless nor sway (which
// gets the layer surface) can be made to send: the bare compositor sends it
// on SIGUSR1, once it has the first buffer.
TEST_F(WaylandFaultsTest, TheToplevelsCloseEndsTheProgramWithStatusZeroAndWholeLines) {
  if (!*BARE_COMPOSITOR_PROGRAM) GTEST_SKIP() << "no bare compositor (libwayland-server) built";
  const fs::path runtime = OwnRuntime();

  struct Case {
    const char* what;
    std::vector<std::string> compositor;
    const char* decoration;  // what the bare compositor is told, "" for nothing
    std::size_t lines;       // the driver's lines on standard error
  };
  const Case cases[] = {
      {"server-side decorations offered", {"toplevel", "decoration"}, "decoration server-side\n", 0},
      // The window is narrower than libdecor's frame: undecorated, and said.
      {"no decoration manager", {"toplevel"}, "", 1},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string n = std::to_string(++serial);
    const fs::path socket = runtime / ("toplevel-" + n), said = run_.Dir() / ("toplevel-" + n + ".out");
    const std::unique_ptr<Child> server = StartBare(socket, c.compositor, "toplevel-" + n);
    ASSERT_TRUE(server);

    fs::remove(run_.LogPath());
    run_.Start({.env = {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=" + socket.string()}});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(said).find("buffer 50 100\n") != std::string::npos; }))
        << ReadFile(said) << run_.Stderr();
    ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 1)) << run_.Stderr();
    // A toplevel of the desktop file's app_id, the temperature as its title
    // and its size fixed.
    const std::string asked = ReadFile(said);
    for (const char* line : {"app_id kalorvik\n", "title 40\n", "min 50 100\n", "max 50 100\n", c.decoration})
      EXPECT_NE(asked.find(line), std::string::npos) << line << " in\n" << asked;
    ASSERT_TRUE(run_.Program().Running()) << run_.Stderr();

    kill(server->pid(), SIGUSR1);
    const std::optional<int> status = run_.Program().WaitEnded();
    ASSERT_TRUE(status.has_value()) << "still running\n" << ReadFile(said) << run_.Stderr();
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status << "\n" << run_.Stderr();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << run_.Stderr();
    EXPECT_NE(ReadFile(said).find("close sent\n"), std::string::npos);
    EXPECT_TRUE(WellFormed(ReadLog(run_.LogPath())));
    EXPECT_EQ(run_.Stderr().find("without a window"), std::string::npos) << run_.Stderr();
    EXPECT_EQ(LinesWith(run_.Stderr(), "wayland").size(), c.lines) << run_.Stderr();
    EXPECT_NE(run_.Stdout().find("Thermal zone \"THM0\"\n"), std::string::npos) << run_.Stdout();
    kill(server->pid(), SIGTERM);
    EXPECT_TRUE(server->WaitEnded().has_value());
  }
}

// A compositor that closes the layer surface right after each configure:
// made again at most once a second, then, after a few in a row, the
// toplevel where xdg-shell is offered, else no surface; the log goes on.
TEST_F(WaylandFaultsTest, ACompositorThatClosesEveryLayerSurfaceGetsAFewAndTheLogGoesOn) {
  if (!*BARE_COMPOSITOR_PROGRAM) GTEST_SKIP() << "no bare compositor (libwayland-server) built";
  const fs::path runtime = OwnRuntime();

  struct Case {
    const char* what;
    std::vector<std::string> compositor;
    const char* said;      // the driver's line when it gives up the layer surface
    const char* toplevel;  // what the compositor says of a toplevel, "" for none
  };
  const Case cases[] = {
      {"with xdg-shell", {"closing-layer", "xdg"}, "becomes an xdg-shell toplevel", "buffer 50 100\n"},
      {"without xdg-shell", {"closing-layer"}, "the window is not shown", ""},
  };
  auto made = [](const std::string& told) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = told.find("layer surface ", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string n = std::to_string(++serial);
    const fs::path socket = runtime / ("closing-" + n), told = run_.Dir() / ("closing-" + n + ".out");
    const std::unique_ptr<Child> server = StartBare(socket, c.compositor, "closing-" + n);
    ASSERT_TRUE(server);

    fs::remove(run_.LogPath());
    run_.Start({.env = {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=" + socket.string()}});
    ASSERT_TRUE(WaitFor([&] { return !LinesWith(run_.Stderr(), c.said).empty(); })) << ReadFile(told) << run_.Stderr();
    const std::size_t settled = made(ReadFile(told)), ticks = ReadLog(run_.LogPath()).lines.size();
    // A few, not thousands; and none after the driver gave up.
    EXPECT_GE(settled, 2u);
    EXPECT_LE(settled, 4u) << ReadFile(told);
    ASSERT_TRUE(WaitForLogLines(run_.LogPath(), ticks + 3)) << run_.Stderr();
    EXPECT_EQ(made(ReadFile(told)), settled);
    if (*c.toplevel) {
      EXPECT_NE(ReadFile(told).find(c.toplevel), std::string::npos) << ReadFile(told);
    }
    ASSERT_TRUE(run_.Program().Running()) << run_.Stderr();
    EXPECT_EQ(LinesWith(run_.Stderr(), "layer surface").size(), 1u) << run_.Stderr();
    EXPECT_EQ(run_.Stderr().find("without a window"), std::string::npos) << run_.Stderr();
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
    kill(server->pid(), SIGTERM);
    EXPECT_TRUE(server->WaitEnded().has_value());
  }
}

}  // namespace
