/*
 * Drives LogAndDrawReadings, which appends a line of four temperatures and a local time stamp to
 * kalor.log and draws the readings into the shared ImageBuffer. The fixture sizes that buffer to
 * 51 by 100, and Log passes the same two figures and expects 0 back. The tests then read back the
 * log, split into lines or raw, and in one case the picture. They cover appending, rounding, an
 * existing log, one that cannot be opened and one that cannot grow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "log_lines.h"
#include "program_fixture.h"
#include "temperature_log.h"

namespace kalorvik::testing {
namespace {

class TemperatureLogTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ShellState.hab = WinInitialize(0);
    SizeImageBuffer(0, 0, 51, 100);
  }

  void Log(ThermalReadings readings) { EXPECT_EQ(LogAndDrawReadings(51, 100, &readings), 0); }

  static std::string Stamp(std::time_t t) {
    char text[80];
    std::strftime(text, sizeof text, "%d.%m.%Y %T", std::localtime(&t));
    return text;
  }

  // The lines of the log, each checked against the line format.
  std::vector<LoggedLine> Lines() {
    const LogLines log = SplitLog(LogContents());
    EXPECT_TRUE(WellFormed(log));
    return log.lines;
  }

  // A byte of the picture, blue-green-red from the bottom row up.
  const unsigned char* Pixel(int x, int y) const { return ImageBuffer.pixels + 3 * (y * ImageBuffer.rowPixels + x); }
};

TEST_F(TemperatureLogTest, TheFirstLineCreatesTheLogAndLaterOnesAppend) {
  // The stamp is taken inside the call, so either clock reading around it may match: a call that
  // runs from 12:00:00 into 12:00:01 can log either second.
  std::time_t before = std::time(nullptr);
  Log({39.5, 32, 30, 35});
  std::time_t after = std::time(nullptr);
  Log({40.25, 32, 30, 35});

  const std::vector<LoggedLine> lines = Lines();
  ASSERT_EQ(lines.size(), 2u) << LogContents();
  EXPECT_EQ(lines[0].Temperatures(), "39.5 32.0 30.0 35.0");
  EXPECT_EQ(lines[1].Temperatures(), "40.3 32.0 30.0 35.0");
  const std::string stamp = lines[0].Stamp();
  EXPECT_EQ(stamp.size(), 19u);
  EXPECT_TRUE(stamp == Stamp(before) || stamp == Stamp(after)) << stamp;
}

TEST_F(TemperatureLogTest, NumbersHaveOneDecimalRoundedFromTheShortestForm) {
  // 44.25 is an exact tie and goes away from zero, where printf's %.1f would give 44.2. The double
  // nearest 0.15 lies just below it, yet 0.2 is expected, since the shortest form "0.15" is what
  // gets rounded. -0.04 keeps its sign.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {-5, "-5.0"}, {100, "100.0"}, {44.25, "44.3"}, {-1.25, "-1.3"}, {0.15, "0.2"}, {0, "0.0"}, {-0.04, "-0.0"},
  };
  for (const Case& c : cases) Log({c.value, c.value, c.value, c.value});
  const std::vector<LoggedLine> lines = Lines();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].value);
    const std::string text = cases[i].text;
    EXPECT_EQ(lines[i].Temperatures(), text + " " + text + " " + text + " " + text);
  }
}

TEST_F(TemperatureLogTest, AnExistingLogKeepsItsContentButForAFinalCtrlZ) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // Log runs.
  std::ofstream(dir_ / "kalor.log", std::ios::binary) << "earlier line\r\n\x1a";
  Log({39.5, 32, 30, 35});
  const LogLines log = SplitLog(LogContents());
  ASSERT_EQ(log.lines.size(), 2u) << LogContents();
  EXPECT_EQ(log.lines[0].text, "earlier line\r\n");
  EXPECT_TRUE(log.lines[1].parsed) << log.lines[1].parsed;
  EXPECT_EQ(log.lines[1].Temperatures(), "39.5 32.0 30.0 35.0");
  EXPECT_EQ(log.tail, "");
}

TEST_F(TemperatureLogTest, AnUnwritableLogIsSkippedSilentlyAndThePictureStillDrawn) {
  // A directory under the log's name makes opening it for writing fail even for root, whom file
  // permissions would not stop.
  std::filesystem::create_directory(dir_ / "kalor.log");
  std::memset(ImageBuffer.pixels, 0xAB, static_cast<std::size_t>(ImageBuffer.allocatedBytes));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Log({39.5, 32, 30, 35});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "kalor.log"));
  // Column 50 lies beyond the 50-pixel picture and comes out black.
  for (int y : {0, 50, 99}) {
    const unsigned char* p = Pixel(50, y);
    EXPECT_EQ(p[0] | p[1] | p[2], 0) << "row " << y;
  }
  // The mercury column and the tube above it differ.
  EXPECT_NE(std::memcmp(Pixel(16, 30), Pixel(16, 80), 3), 0);
  EXPECT_EQ(Pixel(51, 0)[1], 0xAB);
}

// Runs in a child under a file-size limit that leaves room for part of a line
// only: the part must not stay in the file.
[[noreturn]] void LogUnderSizeLimit(std::uintmax_t size) {
  // The line takes 41 bytes: 20 for the numbers with their spaces, 19 for the stamp, 2 for CR LF.
  // Ten of them fit.
  rlimit limit = {static_cast<rlim_t>(size + 10), static_cast<rlim_t>(size + 10)};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  ThermalReadings readings = {39.5, 32, 30, 35};
  LogAndDrawReadings(51, 100, &readings);
  std::_Exit(0);
}

TEST_F(TemperatureLogTest, ALineThatDoesNotFitIsLeftOutWhole) {
  Log({39.5, 32, 30, 35});
  const std::string first = LogContents();
  // The limit binds only the child process, while the file is shared: the parent can compare it
  // afterwards and append again.
  EXPECT_EXIT(LogUnderSizeLimit(first.size()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(LogContents(), first);
  Log({39.5, 32, 30, 35});
  EXPECT_EQ(Lines().size(), 2u);
}

}  // namespace
}  // namespace kalorvik::testing
