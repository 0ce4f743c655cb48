// kalor.log read back in tests through the one strict reader of a line
// (log_line.h), so that a line that is not as written fails at once and
// names the wrong field, instead of a wait running out.
//
//   ASSERT_TRUE(WaitForLogLines(run.LogPath(), 2)) << run.Stderr();  // 2 whole lines, each checked
//   run.Signal(SIGTERM);
//   const LogLines log = ReadLog(run.LogPath());
//   EXPECT_TRUE(WellFormed(log));                                      // and nothing torn after them
//   EXPECT_TRUE(AllTemperatures(log, "39.5 32.0 30.0 35.0"));
//   EXPECT_EQ(log.lines.back().Stamp().size(), 19u);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log_line.h"
#include "wait_for.h"

namespace kalorvik::testing {

// One whole line of the log, CR LF included, and what the reader made of it.
struct LoggedLine {
  std::string text;
  LogLineResult parsed;
  // As written, for a line that parsed: "39.5 32.0 30.0 35.0" and "07.03.2006 14:05:09".
  std::string Temperatures() const;
  std::string Stamp() const;
};

// A log cut into whole lines (each ending CR LF); `tail` is what follows the
// last CR LF: a line being written, or a torn one.
struct LogLines {
  std::vector<LoggedLine> lines;
  std::string tail;
};

LogLines SplitLog(std::string_view log);
LogLines ReadLog(const std::filesystem::path& path);  // no file reads as empty

// Every line parses and nothing follows the last one. A failure names the
// line, the wrong field and its byte, and shows the line.
::testing::AssertionResult WellFormed(const LogLines& log);
// Every whole line (there may be none) parses and shows these four
// temperatures as written.
::testing::AssertionResult AllTemperatures(const LogLines& log, std::string_view temperatures);

// Polls the log until `until` holds for its whole lines. Fails as soon as a
// whole line does not parse, naming the field, or when the deadline passes.
::testing::AssertionResult WaitForLog(const std::filesystem::path& path,
                                      const std::function<bool(const LogLines&)>& until,
                                      std::chrono::milliseconds deadline = kDeadline);
// WaitForLog until there are at least `count` whole lines.
::testing::AssertionResult WaitForLogLines(const std::filesystem::path& path, std::size_t count,
                                           std::chrono::milliseconds deadline = kDeadline);

}  // namespace kalorvik::testing
