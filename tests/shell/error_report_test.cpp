/*
 * Checks which path ReportError takes on the window's thread and off it, and what QueryThreadInfo
 * gives when the thread query fails. CreateWindow in the fixture stores the calling thread's slot
 * in ShellState, so it has to run before ReportError for the two threads to be told apart. The
 * platform's recorded alarms and message boxes show the direct path, and ShellState.postedText
 * shows the posted one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "error_report.h"
#include "program_fixture.h"

namespace kalorvik::testing {
namespace {

using ErrorReportTest = ProgramTest;

TEST_F(ErrorReportTest, OnTheWindowsThreadBeepsThenShowsTheBox) {
  CreateWindow();
  EXPECT_EQ(ReportError("disk on fire"), 0);
  ASSERT_EQ(kalorvik::pmtest::Alarms().size(), 1u);
  ASSERT_EQ(kalorvik::pmtest::MessageBoxes().size(), 1u);
  kalorvik::pmtest::AlarmCall alarm = kalorvik::pmtest::Alarms()[0];
  kalorvik::pmtest::MessageBoxCall box = kalorvik::pmtest::MessageBoxes()[0];
  EXPECT_EQ(alarm.hwnd, HWND_DESKTOP);
  EXPECT_EQ(alarm.type, WA_ERROR);
  // Alarms and boxes draw their numbers from one sequence, so this shows that the beep came first.
  EXPECT_LT(alarm.sequence, box.sequence);
  EXPECT_EQ(box.parent, HWND_DESKTOP);
  EXPECT_EQ(box.owner, HWND_DESKTOP);
  EXPECT_EQ(box.text, "disk on fire");
  EXPECT_EQ(box.caption, "Kalorvik");
  EXPECT_EQ(box.id, 256u);
  EXPECT_EQ(box.style, 0x1040u);
}

TEST_F(ErrorReportTest, WhenThreadInfoFailsBothSidesReadSlot1AndTheBoxStillShows) {
  // Set before CreateWindow, which makes the first failing query; ReportError makes the second,
  // hence the two lines expected below. Both fall back to slot 1, so they still match and the box
  // is shown directly.
  kalorvik::pmtest::FailDosGetInfoBlocks(87);
  ::testing::internal::CaptureStdout();
  CreateWindow();
  EXPECT_EQ(ShellState.mainThreadSlot, 1u);
  EXPECT_EQ(ShellState.mainThreadId, 0u);
  ReportError("text");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "DosGetInfoBlocks error : rc = 87\nDosGetInfoBlocks error : rc = 87\n");
  EXPECT_EQ(kalorvik::pmtest::MessageBoxes().size(), 1u);
}

TEST_F(ErrorReportTest, QueryThreadInfoGivesTheSlotAndId) {
  ULONG id = 12345;
  ULONG slot = QueryThreadInfo(&id);
  EXPECT_NE(id, 12345u);
  EXPECT_EQ(QueryThreadInfo(&id), slot);

  kalorvik::pmtest::FailDosGetInfoBlocks(5, 1);
  ULONG kept = 777;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(QueryThreadInfo(&kept), 1u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DosGetInfoBlocks error : rc = 5\n");
  // A failed query leaves the caller's id as it was and gives slot 1.
  EXPECT_EQ(kept, 777u);
}

// From another thread the text is posted, not shown; a long one is cut to
// what postedText holds.
TEST_F(ErrorReportTest, AnotherThreadsTextIsPostedAndCutToFit) {
  CreateWindow();
  std::string longText(700, 'x');
  // Joined before the checks, so postedText is read only after the other thread has finished.
  std::thread([&] { ReportError(longText.c_str()); }).join();
  EXPECT_EQ(kalorvik::pmtest::MessageBoxes().size(), 0u);
  EXPECT_EQ(kalorvik::pmtest::Alarms().size(), 1u);
  // Of the 700 characters 511 are kept, and the last of the 512 bytes holds the terminator.
  EXPECT_EQ(std::strlen(ShellState.postedText), sizeof ShellState.postedText - 1);
  EXPECT_EQ(std::string(ShellState.postedText), longText.substr(0, 511));

  // A shorter text must end at its own terminator, with none of the 511 earlier characters showing
  // behind it.
  std::thread([] { ReportError("short"); }).join();
  EXPECT_STREQ(ShellState.postedText, "short");
}

}  // namespace
}  // namespace kalorvik::testing
