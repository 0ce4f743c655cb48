// The tests' reading of kalor.log: what a wrong or torn line makes them say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "log_lines.h"
#include "scratch_directory.h"

namespace kalorvik::testing {
namespace {

// The four temperatures and their spaces take bytes 0 to 19, so the date starts at byte 20, the
// time at 31 and the CR LF at 39. The byte numbers expected below follow from this.
constexpr char kLine[] = "39.5 32.0 30.0 35.0 07.03.2006 14:05:09\r\n";

TEST(LogLinesTest, ALogIsCutIntoWholeLinesAndWhatFollowsTheLast) {
  // The second line has a negative value, a three-digit one and a second of 60. The last piece has
  // no CR LF, so it must land in the tail and not count as a line.
  const LogLines log = SplitLog(std::string(kLine) + "-1.5 0.0 0.0 100.0 31.12.2025 23:59:60\r\n39.5 32");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, kLine);
  EXPECT_EQ(log.lines[1].Temperatures(), "-1.5 0.0 0.0 100.0");
  EXPECT_EQ(log.lines[1].Stamp(), "31.12.2025 23:59:60");
  EXPECT_EQ(log.lines[1].parsed.line.active, 100.0);
  EXPECT_EQ(log.tail, "39.5 32");
  EXPECT_TRUE(SplitLog("").lines.empty());
}

// An empty expected text marks the log that must pass; the others must fail with that text in
// their message.
TEST(LogLinesTest, AFailureNamesTheLineTheFieldAndTheByte) {
  struct Case {
    std::string log;
    const char* said;
  } cases[] = {
      {std::string(kLine) + kLine, ""},
      {std::string(kLine) + "39.5 32.0 30.0 35.0 312.7 07.03.2006 14:05:09\r\n",
       "log line 2 of 2: wrong date at byte 20 in \"39.5 32.0 30.0 35.0 312.7 07.03.2006 14:05:09\\r\\n\""},
      {"39.5 32.0 30.0 35.0 07.03.2006 14:05:09\n\r\n", "log line 1 of 1: wrong line end at byte 39"},
      {std::string(kLine) + "39.5 32.0", "bytes without CR LF after whole line 1: \"39.5 32.0\""},
      {std::string(kLine) + "\x1a", "bytes without CR LF after whole line 1: \"\\x1a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const ::testing::AssertionResult result = WellFormed(SplitLog(c.log));
    EXPECT_EQ(static_cast<bool>(result), *c.said == '\0');
    EXPECT_NE(std::string(result.message()).find(c.said), std::string::npos) << result.message();
  }
}

TEST(LogLinesTest, TemperaturesAreComparedAsWritten) {
  const LogLines log = SplitLog(std::string(kLine) + "-0.0 32.0 30.0 35.0 07.03.2006 14:05:10\r\n");
  EXPECT_TRUE(AllTemperatures(SplitLog(kLine), "39.5 32.0 30.0 35.0"));
  const ::testing::AssertionResult result = AllTemperatures(log, "39.5 32.0 30.0 35.0");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("log line 2 of 2 shows \"-0.0 32.0 30.0 35.0\""), std::string::npos)
      << result.message();
}

TEST(LogLinesTest, AWaitEndsAtTheFirstWrongLineAndSaysWhy) {
  ScratchDirectory scratch("kalorvik-log-lines");
  const std::filesystem::path path = scratch.Path() / "kalor.log";
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the wait reads it.
  std::ofstream(path, std::ios::binary) << kLine;
  EXPECT_TRUE(WaitForLogLines(path, 1));
  // Month 13 makes the date at byte 20 wrong.
  std::ofstream(path, std::ios::binary | std::ios::app) << "39.5 32.0 30.0 35.0 07.13.2006 14:05:09\r\n";
  EXPECT_FALSE(WaitForLogLines(path, 1)) << "every whole line is checked, not only the first ones";
  const ::testing::AssertionResult wrong = WaitForLogLines(path, 3);
  EXPECT_FALSE(wrong);
  EXPECT_NE(std::string(wrong.message()).find("log line 2 of 2: wrong date at byte 20"), std::string::npos)
      << wrong.message();

  // Opening without app truncates the file, which drops the wrong line. The unfinished "39.5" must
  // not count as the second line, so this wait has to run out; hence the short limit.
  std::ofstream(path, std::ios::binary) << kLine << "39.5";
  const ::testing::AssertionResult few = WaitForLogLines(path, 2, std::chrono::milliseconds(200));
  EXPECT_FALSE(few);
  EXPECT_NE(std::string(few.message()).find("no 2 whole lines in "), std::string::npos) << few.message();
  EXPECT_NE(std::string(few.message()).find("whole lines: 1"), std::string::npos) << few.message();
}

}  // namespace
}  // namespace kalorvik::testing
