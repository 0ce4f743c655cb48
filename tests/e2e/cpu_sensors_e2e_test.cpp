// The program over the example trees of machines without ACPI zones, as a
// user runs it (headless): the report of the CPU's sensor it reads instead,
// the log of its temperatures, and the one line on standard error saying so.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "log_lines.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::AllTemperatures;
using kalorvik::testing::LogLines;
using kalorvik::testing::ReadFile;
using kalorvik::testing::ReadLog;
using kalorvik::testing::WaitForLogLines;
using kalorvik::testing::WellFormed;

struct Example {
  const char* tree;
  const char* report;
  const char* logged;  // the four temperatures of every log line
  const char* readsInstead;
};

const Example kExamples[] = {
    {"intel-laptop",
     "Thermal zone \"TZ01\"\n"
     "   Current temperature: 52 C ( 3252 K * 10)\n",
     "52.0 0.0 0.0 0.0", "thermal_zone1 (x86_pkg_temp)"},
    {"raspberry-pi",
     "Thermal zone \"TZ00\"\n"
     "   Current temperature: 48 C ( 3215 K * 10)\n"
     "   Critical temperature: 110 C ( 3832 K * 10)\n",
     "48.3 110.0 0.0 0.0", "thermal_zone0 (cpu-thermal)"},
    {"amd-desktop",
     "Thermal zone \"HW01\"\n"
     "   Current temperature: 41 C ( 3145 K * 10)\n",
     "41.3 0.0 0.0 0.0", "hwmon1 (k10temp)"},
};

// The lines of `text` that do not contain `part`.
std::string LinesWithout(const std::string& text, const std::string& part) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string line = text.substr(at, end - at);
    if (line.find(part) == std::string::npos) kept += line;
    at = end;
  }
  return kept;
}

TEST(CpuSensorsE2eTest, EachExampleMachineShowsItsCpuTemperature) {
  kalorvik::testing::ProgramRun cpu("kalorvik-e2e");
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.tree);
    const fs::path run = cpu.Dir() / example.tree;
    fs::create_directories(run);
    const std::string root = std::string(KALORVIK_EXAMPLES) + "/" + example.tree;
    cpu.Start({.sysfsRoot = root, .cwd = run, .output = run});
    ASSERT_TRUE(WaitForLogLines(run / "kalor.log", 2)) << ReadFile(run / "stderr.txt");
    const std::optional<int> status = cpu.Signal(SIGTERM);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    const LogLines log = ReadLog(run / "kalor.log");
    EXPECT_TRUE(WellFormed(log));
    EXPECT_TRUE(AllTemperatures(log, example.logged));

    const std::string out = ReadFile(run / "stdout.txt");
    const std::size_t report = out.find("Thermal zone");
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_EQ(out.substr(report, std::string(example.report).size()), example.report) << out;
    EXPECT_EQ(out.find("Thermal zone", report + 1), std::string::npos) << out;
    // Beside the headless notice, the one line saying what is read instead.
    EXPECT_EQ(
        LinesWithout(ReadFile(run / "stderr.txt"), "without a window"),
        "kalorvik: no ACPI thermal zone in " + root + "/class/thermal; reading " + example.readsInstead + " instead\n");
  }
}

}  // namespace
