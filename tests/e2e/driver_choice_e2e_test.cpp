// Which display driver the program runs on, as KALORVIK_DRIVER and DISPLAY
// ask, what it says on standard error about it, and which display libraries
// it maps: under an X server of the test's own, headless, and with libX11
// unusable in a mount namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "case_name.h"
#include "log_lines.h"
#include "program_run.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::CaseName;
using kalorvik::testing::MappedTopLevel;
using kalorvik::testing::PrivateXServer;
using kalorvik::testing::ReadFile;
using kalorvik::testing::WaitFor;
using kalorvik::testing::WaitForLogLines;

constexpr const char* kHeadless = "kalorvik: no display; running without a window\n";
// A local display that no server has: refused at once, nothing to wait for.
constexpr const char* kNoServer = "unix:99999";

// The display libraries among the files the process maps.
std::vector<std::string> DisplayLibraries(pid_t pid) {
  std::vector<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const std::regex library(R"(/(lib(X11|X11-xcb|xcb|Xau|Xdmcp|Xrandr|wayland-client)\.so[.0-9]*)$)");
  std::smatch m;
  for (std::string line; std::getline(maps, line);)
    if (std::regex_search(line, m, library) && (found.empty() || found.back() != m[1])) found.push_back(m[1]);
  return found;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

class DriverChoiceE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 39500, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}},
                        "\\_TZ_.THM0");
    if (!x_.Start(run_.Dir(), XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
  }

  // Runs until the log has two lines; then, for a window, until it is mapped.
  void RunUntilSettled(const kalorvik::testing::RunOptions& options, bool window) {
    run_.Start(options);
    ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2)) << run_.Stderr();
    if (!window) return;
    ASSERT_TRUE(WaitFor([&] { return MappedTopLevel(x_.Connection(), "40") != 0; })) << run_.Stderr();
  }

  // After SIGTERM: the report on standard output.
  void ExpectReport() { EXPECT_NE(run_.Stdout().find("Thermal zone \"THM0\"\n"), std::string::npos) << run_.Stdout(); }

  kalorvik::testing::ProgramRun run_{"kalorvik-driver"};
  PrivateXServer x_;
};

// What the run maps: libX11 (it shows a window), no display library (x11
// not tried), or not looked at (x11 tried; its library stays).
enum Maps { kLibX11, kNone, kTried };
// DISPLAY: the test's server, one that no server has, or none.
enum class Display { kLive, kDead, kUnset };
struct Choice {
  const char* what;
  Display display;
  const char* driver;  // KALORVIK_DRIVER, or unset
  bool window;
  std::string stderrText;
  Maps maps;
};
const std::string kCannotOpen = std::string("kalorvik: cannot open display \"") + kNoServer + "\"\n";
const Choice kChoices[] = {
    {"unset, a server", Display::kLive, nullptr, true, "", kLibX11},
    {"x11, a server", Display::kLive, "x11", true, "", kLibX11},
    {"empty counts as unset", Display::kLive, "", true, "", kLibX11},
    {"headless, a server", Display::kLive, "headless", false, kHeadless, kNone},
    {"headless, no DISPLAY", Display::kUnset, "headless", false, kHeadless, kNone},
    {"unset, no DISPLAY", Display::kUnset, nullptr, false, kHeadless, kNone},
    {"unknown", Display::kLive, "X11", false,
     std::string("kalorvik: KALORVIK_DRIVER=\"X11\" names no driver; the choices are wayland, x11, headless\n") +
         kHeadless,
     kNone},
    {"x11, no server", Display::kDead, "x11", false, kCannotOpen + kHeadless, kTried},
    {"unset, no server", Display::kDead, nullptr, false, kCannotOpen + kHeadless, kTried},
    {"x11, no DISPLAY", Display::kUnset, "x11", false,
     std::string("kalorvik: KALORVIK_DRIVER=x11: no display to connect to\n") + kHeadless, kNone},
    {"wayland, no WAYLAND_DISPLAY", Display::kLive, "wayland", false,
     std::string("kalorvik: KALORVIK_DRIVER=wayland: no display to connect to\n") + kHeadless, kNone},
};
// Shown when a row fails.
void PrintTo(const Choice& c, std::ostream* out) {
  *out << c.what;
}

class ChosenDriverE2eTest : public DriverChoiceE2eTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(ChosenDriverE2eTest, KalorvikDriverPicksTheDriverAndSaysWhatItCannotDo) {
  const Choice& c = GetParam();
  std::vector<std::string> env;
  if (c.display == Display::kLive) env.push_back("DISPLAY=" + x_.Name());
  if (c.display == Display::kDead) env.push_back(std::string("DISPLAY=") + kNoServer);
  if (c.driver) env.push_back(std::string("KALORVIK_DRIVER=") + c.driver);
  RunUntilSettled({.env = env}, c.window);
  const std::vector<std::string> libraries = DisplayLibraries(run_.Program().pid());
  EXPECT_EQ(MappedTopLevel(x_.Connection(), "40") != 0, c.window);
  EXPECT_EQ(run_.Stderr(), c.stderrText);
  if (c.maps == kLibX11) {
    EXPECT_NE(Joined(libraries).find("libX11.so"), std::string::npos) << Joined(libraries);
  } else if (c.maps == kNone) {
    EXPECT_EQ(Joined(libraries), "");
  }
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectReport();
  ASSERT_TRUE(WaitFor([&] { return MappedTopLevel(x_.Connection(), "40") == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Choices, ChosenDriverE2eTest, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<Choice>& row) { return CaseName(row.param.what); });

// A machine whose libX11 cannot be loaded: one line says so, naming the
// display, and the program runs headless.
TEST_F(DriverChoiceE2eTest, WithoutAUsableLibX11ItRunsHeadless) {
  const std::string unshare = UNSHARE_PROGRAM;
  if (unshare.empty()) GTEST_SKIP() << "unshare is not installed";
  if (std::system((unshare + " --user --map-root-user --mount true >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no mount namespace of our own here (unshare --user --mount)";
  std::error_code ec;
  const fs::path library = fs::canonical("/usr/lib/" + std::string(KALORVIK_MULTIARCH) + "/libX11.so.6", ec);
  if (ec) GTEST_SKIP() << "libX11.so.6 is not installed where the test looks for it";
  const fs::path empty = run_.Dir() / "empty";
  std::ofstream(empty).close();
  // In the namespace an empty file stands where libX11 was.
  const kalorvik::testing::RunOptions options{
      .env = {"DISPLAY=" + x_.Name()},
      .launcher = {unshare, "--user", "--map-root-user", "--mount", "sh", "-c",
                   "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh", empty.string(), library.string()}};
  RunUntilSettled(options, false);
  EXPECT_EQ(MappedTopLevel(x_.Connection(), "40"), 0u);
  const std::string err = run_.Stderr();
  const std::regex said("kalorvik: cannot open display \"" + x_.Name() + "\": [^\n]*libX11\\.so\\.6[^\n]*\n" +
                        std::string(kHeadless));
  EXPECT_TRUE(std::regex_match(err, said)) << err;
  EXPECT_EQ(Joined(DisplayLibraries(run_.Program().pid())), "");
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectReport();
}

}  // namespace
