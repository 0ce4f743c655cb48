// main as a whole, compiled a second time under the name KalorvikMain.
#include <gtest/gtest.h>

#include <string>

#include "log_lines.h"
#include "program_fixture.h"

// Declared by hand, so the parameter types must stay those of main or the program will not link.
int KalorvikMain(int argc, char** argv);

namespace {
// Started as the menu starts it: the program's name and no argument.
int KalorvikMain() {
  // argv takes pointers to writable characters, so the name is an array and not a string literal.
  char name[] = "kalorvik";
  char* argv[] = {name, nullptr};
  // The leading :: is needed: the overload in this unnamed namespace hides the global one from an
  // unqualified call.
  return ::KalorvikMain(1, argv);
}
}  // namespace

namespace kalorvik::testing {
namespace {

using ProgramRunTest = ProgramTest;

TEST_F(ProgramRunTest, RunsUntilTheWindowIsClosedThenTakesItDown) {
  AddZone(39.5, 32, 30, 35);
  // Has to be arranged before the call, because KalorvikMain returns only once its loop has ended.
  kalorvik::pmtest::CloseAfterTicks(3);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(KalorvikMain(), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(kalorvik::pmtest::LoopStarved());
  EXPECT_EQ(kalorvik::pmtest::TimerTicks(), 3u);
  EXPECT_FALSE(kalorvik::pmtest::Exists(ShellState.hwndFrame));
  EXPECT_NE(out.find("Thermal zone \"THM0\"\n"), std::string::npos) << out;

  const LogLines log = SplitLog(LogContents());
  EXPECT_TRUE(WellFormed(log));
  // The same order as AddZone's arguments: current, critical, passive, active.
  EXPECT_TRUE(AllTemperatures(log, "39.5 32.0 30.0 35.0"));
  EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(ProgramRunTest, AFailedWindowCreationEndsAtOnceWithStatus0) {
  AddZone(39.5, 32, 30, 35);
  kalorvik::pmtest::FailWindowCreation(true);
  EXPECT_EQ(KalorvikMain(), 0);
  EXPECT_EQ(kalorvik::pmtest::TimerTicks(), 0u);
  EXPECT_FALSE(kalorvik::pmtest::LoopStarved());
  EXPECT_EQ(kalorvik::pmtest::RunningTimers(), 0u);
  EXPECT_TRUE(kalorvik::pmtest::MessageBoxes().empty());
  EXPECT_EQ(ShellState.hwndFrame, NULLHANDLE);
  // Log lines come with ticks, and without a window there was no tick to create the file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "kalor.log"));
}

TEST_F(ProgramRunTest, AFailingDosGetInfoBlocksIsReportedAndTheProgramRunsOn) {
  AddZone(39.5, 32, 30, 35);
  kalorvik::pmtest::FailDosGetInfoBlocks(87);
  kalorvik::pmtest::CloseAfterTicks(1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(KalorvikMain(), 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  // rfind with position 0 tests for a prefix: the error has to be the first thing printed, ahead
  // of any output from the tick.
  EXPECT_EQ(out.rfind("DosGetInfoBlocks error : rc = 87\n", 0), 0u) << out;
  EXPECT_EQ(ShellState.mainThreadSlot, 1u);
  EXPECT_EQ(kalorvik::pmtest::TimerTicks(), 1u);
}

}  // namespace
}  // namespace kalorvik::testing
