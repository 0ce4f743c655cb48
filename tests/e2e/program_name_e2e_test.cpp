// A copy of the program started under another name ("./thermo"): every line
// it writes on standard error begins with that name, whoever wrote it (the
// command line, the driver chooser, a driver, the sensors, the attention
// step, the notification), and no byte from outside that a terminal would
// act on gets there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::Child;
using kalorvik::testing::ProgramRun;
using kalorvik::testing::ReadFile;
using kalorvik::testing::RunOptions;
using kalorvik::testing::WaitFor;

constexpr const char* kName = "thermo";
const std::string kHostile = "\x1b]0;pwned\a";  // sets a terminal's title
const std::string kHostileShown = R"(\x1B]0;pwned\x07)";

// The program copied into the run's directory as ./thermo and started so.
RunOptions AsThermo(ProgramRun& run, RunOptions options) {
  const fs::path copy = run.RunDir() / kName;
  if (!fs::exists(copy)) fs::copy_file(KALORVIK_BINARY, copy);
  options.launcher = {"/bin/sh", "-c", "shift; exec ./thermo \"$@\"", "sh"};
  return options;
}

// Every line carries the name, nothing else: no other name, no byte a
// terminal acts on. `said` is among them, after the name.
void ExpectEveryLineNamed(const std::string& err, const std::string& said) {
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n') << err;
  std::istringstream lines(err);
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.rfind(std::string(kName) + ": ", 0), 0u);
    EXPECT_EQ(line.find("kalorvik:"), std::string::npos);
    for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << int(c);
    found = found || line == std::string(kName) + ": " + said;
  }
  EXPECT_TRUE(found) << "no line \"" << kName << ": " << said << "\" in\n" << err;
}

// Started as ./thermo; a program that runs on is ended once `said` is out.
void RunAndExpect(ProgramRun& run, const RunOptions& options, const std::string& said, bool runsOn) {
  run.Start(AsThermo(run, options));
  const std::string line = std::string(kName) + ": " + said + "\n";
  if (runsOn) {
    ASSERT_TRUE(WaitFor([&] { return run.Stderr().find(line) != std::string::npos; })) << run.Stderr();
    const std::optional<int> status = run.Signal(SIGTERM);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  } else {
    const std::optional<int> status = run.Program().WaitEnded();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
  }
  ExpectEveryLineNamed(run.Stderr(), said);
}

TEST(ProgramNameE2eTest, EveryLineOnStandardErrorCarriesTheNameItWasStartedBy) {
  enum class Tree { kCool, kHot, kEmpty };
  struct Case {
    const char* what;
    Tree tree;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string said;
    bool runsOn;
  };
  const std::string longDriver(300, 'x');
  const Case cases[] = {
      {"a bad argument",
       Tree::kCool,
       {"--bogus" + kHostile},
       {},
       "unknown argument '--bogus" + kHostileShown + "'; 'kalorvik --help' lists the options",
       false},
      {"no display", Tree::kCool, {}, {}, "no display; running without a window", true},
      {"an unknown driver",
       Tree::kCool,
       {},
       {"KALORVIK_DRIVER=" + kHostile},
       "KALORVIK_DRIVER=\"" + kHostileShown + "\" names no driver; the choices are wayland, x11, headless",
       true},
      {"a driver name cut",
       Tree::kCool,
       {},
       {"KALORVIK_DRIVER=" + longDriver},
       "KALORVIK_DRIVER=\"" + std::string(200, 'x') + "...\" names no driver; the choices are wayland, x11, headless",
       true},
      {"a driver with nothing to connect to",
       Tree::kCool,
       {},
       {"KALORVIK_DRIVER=x11"},
       "KALORVIK_DRIVER=x11: no display to connect to",
       true},
      {"a DISPLAY that names no display",
       Tree::kCool,
       {},
       {"DISPLAY=:" + kHostile},
       "cannot open display \":" + kHostileShown + "\"",
       true},
      {"a hostile WAYLAND_DISPLAY",
       Tree::kCool,
       {},
       {"WAYLAND_DISPLAY=/tmp/" + kHostile},
       "wayland: cannot connect to the Wayland compositor at \"/tmp/" + kHostileShown + "\"",
       true},
      {"a hostile XDG_RUNTIME_DIR",
       Tree::kCool,
       {},
       {"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=/tmp/" + kHostile},
       "wayland: XDG_RUNTIME_DIR \"/tmp/" + kHostileShown + "\" is not a directory",
       true},
      {"the attention line", Tree::kHot, {}, {}, "90.0 C reached the passive cooling temperature 85.0 C", true},
      {"no session bus for the notification", Tree::kHot, {}, {}, "no desktop notification: no session bus", true},
      {"no sensor", Tree::kEmpty, {}, {}, "no ACPI thermal zone, CPU thermal zone or CPU hwmon chip in ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run("kalorvik-name");
    if (c.tree != Tree::kEmpty)
      run.Tree().AddZone(0, "acpitz", c.tree == Tree::kHot ? 90000 : 39500, {{"critical", 100000}, {"passive", 85000}},
                         "\\_TZ_.THM0");
    const std::string root = run.Tree().Root();
    const std::string said = c.tree == Tree::kEmpty ? c.said + root + "/class/thermal or " + root +
                                                          "/class/hwmon; looking again every 2 seconds"
                                                    : c.said;
    RunAndExpect(run, {.args = c.args, .env = c.env}, said, c.runsOn);
  }
}

// A compositor's own error text, which libwayland logs, comes out as a
// message of the program's, escaped.
TEST(ProgramNameE2eTest, ACompositorsErrorTextIsAMessageOfTheProgramsName) {
  const std::string bare = BARE_COMPOSITOR_PROGRAM;
  if (bare.empty()) GTEST_SKIP() << "no bare compositor (libwayland-server) built";
  ProgramRun run("kalorvik-name");
  run.Tree().AddZone(0, "acpitz", 39500, {{"critical", 100000}}, "\\_TZ_.THM0");
  const fs::path socket = run.Dir() / "bare";
  Child server({bare, socket.string(), "error", "refused " + kHostile}, kalorvik::testing::Environment({}), run.Dir(),
               run.Dir() / "bare.out", run.Dir() / "bare.err");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(run.Dir() / "bare.out") == "ready\n"; }))
      << ReadFile(run.Dir() / "bare.err");
  RunAndExpect(run, {.env = {"WAYLAND_DISPLAY=" + socket.string()}},
               "wayland: the Wayland compositor at \"" + socket.string() + "\" closed the connection", true);
  const std::string err = run.Stderr();
  EXPECT_NE(err.find(": error 0: refused " + kHostileShown + "\n"), std::string::npos) << err;
}

}  // namespace
