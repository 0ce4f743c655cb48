// The made-up log of the benchmark and the README's picture writes the
// program's line by hand: every line must be one the strict reader takes,
// a second apart, or the figures and the picture would be of something else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "log_line.h"
#include "scratch_directory.h"

namespace {

constexpr long kSeconds = 2 * 86400;
constexpr long kEnd = 1798070400;  // 24.12.2026 00:00:00 UTC

long long SecondsOf(const kalorvik::LogStamp& s) {
  std::tm tm{};
  tm.tm_year = s.year - 1900;
  tm.tm_mon = s.month - 1;
  tm.tm_mday = s.day;
  tm.tm_hour = s.hour;
  tm.tm_min = s.minute;
  tm.tm_sec = s.second;
  return static_cast<long long>(timegm(&tm));
}

TEST(MadeUpLogTest, EveryLineIsWholeAndASecondAfterTheOneBefore) {
  kalorvik::testing::ScratchDirectory scratch("kalorvik-made-up-log");
  const std::string path = (scratch.Path() / "kalor.log").string();
  const std::string command =
      "TZ=UTC '" KALORVIK_MAKE_LOG "' '" + path + "' " + std::to_string(kSeconds) + " " + std::to_string(kEnd);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string log = text.str();

  long lines = 0;
  long long previous = 0;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a torn last line at byte " << start;
    const kalorvik::LogLineResult line = kalorvik::ParseLogLine(std::string_view(log).substr(start, end + 2 - start));
    ASSERT_TRUE(line) << "line " << lines + 1 << ": " << line;
    const long long at = SecondsOf(line.line.stamp);
    if (lines > 0) {
      ASSERT_EQ(at, previous + 1) << "line " << lines + 1;
    }
    previous = at;
    ++lines;
    start = end + 2;
  }
  EXPECT_EQ(lines, kSeconds);
  EXPECT_EQ(previous, kEnd - 1) << "the last line is the second before the end";
}

}  // namespace
