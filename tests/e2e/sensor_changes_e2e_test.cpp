// The CPU's hwmon chip taken away and brought back while the program runs,
// as unloading and reloading its driver does (often under another number),
// or loaded only after the start: standard error says so once, the log
// shows the last value meanwhile and the chip's values again once it is
// back, and the program ends cleanly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "log_lines.h"
#include "program_run.h"

namespace {

using kalorvik::testing::LoggedLine;
using kalorvik::testing::LogLines;
using kalorvik::testing::ReadLog;
using kalorvik::testing::WaitFor;

constexpr char kParent[] = "pci0000:00/0000:00:18.3/hwmon";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::size_t LinesShowing(const LogLines& log, double current) {
  std::size_t count = 0;
  for (const LoggedLine& line : log.lines) count += line.parsed && line.parsed.line.current == current;
  return count;
}

// Until `more` whole lines beyond `before` show `current`.
::testing::AssertionResult LogShows(const kalorvik::testing::ProgramRun& run, double current, std::size_t more = 1) {
  const std::size_t before = LinesShowing(ReadLog(run.LogPath()), current);
  return kalorvik::testing::WaitForLog(
      run.LogPath(), [&](const LogLines& log) { return LinesShowing(log, current) >= before + more; });
}

struct ChipCase {
  const char* what;
  std::optional<int> startsAs;  // none: no sensor at the start
  int backAs;
  const char* loss;  // what standard error says once of it, after "kalorvik: "
  const char* back;
};
const ChipCase kChipCases[] = {
    {"removed, then back under another number", 2, 5,
     "hwmon2 (k10temp) can no longer be read; looking for k10temp again every 2 seconds",
     "reading hwmon5 (k10temp) again"},
    {"removed, then back under the same number", 2, 2,
     "hwmon2 (k10temp) can no longer be read; looking for k10temp again every 2 seconds",
     "reading hwmon2 (k10temp) again"},
    {"none at the start, then loaded", std::nullopt, 3,
     "no ACPI thermal zone, CPU thermal zone or CPU hwmon chip in ROOT/class/thermal or ROOT/class/hwmon; "
     "looking again every 2 seconds",
     "no ACPI thermal zone in ROOT/class/thermal; reading hwmon3 (k10temp) instead"},
};

// Each row a test of its own.
class SensorChangesE2eTest : public ::testing::TestWithParam<ChipCase> {};

TEST_P(SensorChangesE2eTest, AChipThatGoesOrComesLateIsSaidAndReadOnceItIsThere) {
  const ChipCase& c = GetParam();
  kalorvik::testing::ProgramRun run("kalorvik-sensors");
  const auto said = [&](std::string line) {
    for (std::size_t at; (at = line.find("ROOT")) != std::string::npos;) line.replace(at, 4, run.Tree().Root());
    return "kalorvik: " + line + "\n";
  };
  if (c.startsAs) run.Tree().AddHwmon(*c.startsAs, "k10temp", kParent, {{1, 50000, "Tctl", 70000, 100000}});
  run.Start();
  if (c.startsAs) {
    ASSERT_TRUE(LogShows(run, 50.0)) << run.Stderr();
    run.Tree().RemoveHwmon(*c.startsAs);
  }
  ASSERT_TRUE(WaitFor([&] { return run.Stderr().find(said(c.loss)) != std::string::npos; })) << run.Stderr();
  // Meanwhile the last value, or none at all.
  ASSERT_TRUE(LogShows(run, c.startsAs ? 50.0 : 0.0, 2)) << run.Stderr();

  run.Tree().AddHwmon(c.backAs, "k10temp", kParent, {{1, 47000, "Tctl", 70000, 100000}});
  ASSERT_TRUE(LogShows(run, 47.0)) << run.Stderr();
  const LogLines log = ReadLog(run.LogPath());
  EXPECT_EQ(log.lines.back().Temperatures(), "47.0 100.0 0.0 70.0");

  ASSERT_TRUE(run.EndsCleanlyOn(SIGTERM)) << run.Stderr();
  EXPECT_TRUE(kalorvik::testing::WellFormed(ReadLog(run.LogPath())));
  const std::string err = run.Stderr();
  EXPECT_EQ(Count(err, said(c.loss)), 1u) << err;
  EXPECT_EQ(Count(err, said(c.back)), 1u) << err;
  // One report, of the chip under its first number.
  const std::string out = run.Stdout();
  EXPECT_EQ(Count(out, "Thermal zone \""), 1u) << out;
  const int named = c.startsAs.value_or(c.backAs);
  EXPECT_EQ(Count(out, std::string("Thermal zone \"HW0") + std::to_string(named) + "\"\n"), 1u) << out;
}

INSTANTIATE_TEST_SUITE_P(Chips, SensorChangesE2eTest, ::testing::ValuesIn(kChipCases),
                         [](const auto& row) { return kalorvik::testing::CaseName(row.param.what); });

}  // namespace
