// The frame asks for attention from the tick the temperature reaches the
// passive-cooling trip (the critical one without passive cooling) until it is
// back below; headless, standard error says so once per change.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace kalorvik::testing {
namespace {

using AttentionTest = ProgramTest;

struct Step {
  double current;
  bool flashing;
  std::vector<const char*> said;  // on standard error at this tick, after the program's name
};

struct Case {
  const char* name;
  bool passiveTrip;
  std::vector<Step> steps;
};

TEST_F(AttentionTest, AskedAtTheTripAndStoppedBelowItOncePerChange) {
  const Case cases[] = {
      {"passive trip at 85",
       true,
       {{84.9, false, {}},
        {85.0, true, {"85.0 C reached the passive cooling temperature 85.0 C"}},
        {92.5, true, {}},
        {84.0, false, {"84.0 C is below the passive cooling temperature 85.0 C again"}},
        {60.0, false, {}}}},
      // The critical trip above the passive one is said as well, in the
      // order the temperature passes them.
      {"critical trip at 100 above the passive one",
       true,
       {{90.0, true, {"90.0 C reached the passive cooling temperature 85.0 C"}},
        {101.0, true, {"101.0 C reached the critical temperature 100.0 C"}},
        {101.0, true, {}},
        {99.0, true, {"99.0 C is below the critical temperature 100.0 C again"}},
        {101.0, true, {"101.0 C reached the critical temperature 100.0 C"}},
        {80.0,
         false,
         {"80.0 C is below the critical temperature 100.0 C again",
          "80.0 C is below the passive cooling temperature 85.0 C again"}},
        {101.0,
         true,
         {"101.0 C reached the passive cooling temperature 85.0 C",
          "101.0 C reached the critical temperature 100.0 C"}}}},
      {"critical trip at 100 without passive cooling",
       false,
       {{101.5, true, {"101.5 C reached the critical temperature 100.0 C"}},
        {101.5, true, {}},
        {99.9, false, {"99.9 C is below the critical temperature 100.0 C again"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kalorvik::pmtest::Reset();
    ResetProgramState();
    acpi_.reset();  // the old namespace goes before the new one takes its place
    acpi_ = std::make_unique<kalorvik::testing::ScriptedNamespace>();
    HACPI zone = acpi_->AddZone("THM0");
    acpi_->SetInteger(zone, "_TMP", TenthsKelvin(c.steps[0].current));
    acpi_->SetInteger(zone, "_CRT", TenthsKelvin(100.0));
    if (c.passiveTrip) acpi_->SetInteger(zone, "_PSV", TenthsKelvin(85.0));
    CreateWindow();
    unsigned changes = 0;
    unsigned noBusLines = 0;
    bool was = false;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.current);
      acpi_->SetInteger(zone, "_TMP", TenthsKelvin(step.current));
      ::testing::internal::CaptureStderr();
      RunTicks(1);
      std::string said = ::testing::internal::GetCapturedStderr();
      // The tests have no session bus: the first change also says that, once.
      const std::string noBus = ": no desktop notification: no session bus\n";
      if (const std::size_t at = said.find(noBus); at != std::string::npos) {
        const std::size_t start = said.rfind('\n', at) == std::string::npos ? 0 : said.rfind('\n', at) + 1;
        said.erase(start, at + noBus.size() - start);
        ++noBusLines;
      }
      std::string expected;
      for (const char* line : step.said) expected += std::string(program_invocation_short_name) + ": " + line + "\n";
      EXPECT_EQ(said, expected);
      changes += step.flashing != was;
      was = step.flashing;
      const kalorvik::pmtest::WindowInfo frame = kalorvik::pmtest::Window(ShellState.hwndFrame);
      EXPECT_EQ(frame.flashing, step.flashing);
      EXPECT_EQ(kalorvik::pmtest::Calls(ShellState.hwndFrame).flashCalls, changes)
          << "called only when the state changes";
    }
    EXPECT_EQ(noBusLines, changes > 0 ? 1u : 0u) << "no session bus: said once, at the first change";
  }
}

TEST_F(AttentionTest, NeverAskedWithoutATripPoint) {
  HACPI zone = acpi_->AddZone("THM0");
  acpi_->SetInteger(zone, "_TMP", TenthsKelvin(45.0));
  CreateWindow();
  ::testing::internal::CaptureStderr();
  RunTicks(3);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kalorvik::pmtest::Calls(ShellState.hwndFrame).flashCalls, 0u);
}

}  // namespace
}  // namespace kalorvik::testing
