/*
 * Cuts log text into lines ending in CR LF, has ParseLogLine judge them, and turns the outcome
 * into gtest results whose messages show the offending bytes. ReadLog passes the file's text
 * through SplitLog into a LogLines value, a snapshot that the checks work on without reading the
 * file again. Both checks and the polling loop run LinesParse first, so a malformed line is
 * reported before a torn tail, wrong temperatures or an unmet condition.
 */
#include "log_lines.h"

#include <cstdio>

#include "program_process.h"

namespace kalorvik::testing {
namespace {

// dd.mm.yyyy hh:mm:ss, after a space and before CR LF.
constexpr std::size_t kStampSize = 19;

// `text` with CR, LF and other control bytes made visible.
std::string Shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or more would be negative and count as a control byte
    // below; as unsigned it passes through, so UTF-8 text stays readable.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

::testing::AssertionResult WrongLine(const LogLines& log, std::size_t i) {
  const LoggedLine& line = log.lines[i];
  return ::testing::AssertionFailure() << "log line " << i + 1 << " of " << log.lines.size() << ": "
                                       << DescribeLogLine(line.parsed) << " in " << Shown(line.text);
}

// The first whole line that does not parse, or success.
::testing::AssertionResult LinesParse(const LogLines& log) {
  for (std::size_t i = 0; i < log.lines.size(); ++i)
    if (!log.lines[i].parsed) return WrongLine(log, i);
  return ::testing::AssertionSuccess();
}

// The end of the log, for a wait that ran out.
std::string LastLines(const LogLines& log) {
  std::string out;
  const std::size_t from = log.lines.size() > 3 ? log.lines.size() - 3 : 0;
  for (std::size_t i = from; i < log.lines.size(); ++i)
    out += "\n  line " + std::to_string(i + 1) + ": " + Shown(log.lines[i].text);
  if (!log.tail.empty()) out += "\n  after the last line: " + Shown(log.tail);
  return out;
}

::testing::AssertionResult Wait(const std::filesystem::path& path, const std::function<bool(const LogLines&)>& until,
                                std::chrono::milliseconds deadline, const std::string& what) {
  // Declared outside the lambda so that the messages below describe the last snapshot polled.
  LogLines log;
  ::testing::AssertionResult parsed = ::testing::AssertionSuccess();
  const bool held = WaitFor(
      [&] {
        log = ReadLog(path);
        parsed = LinesParse(log);
        return !parsed || until(log);
      },
      deadline);
  // Tested before `held`, which is also true when a malformed line ended the polling.
  if (!parsed) return parsed;
  if (held) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no " << what << " in " << path.string() << " after "
                                       << std::chrono::duration<double>(deadline).count()
                                       << " s; whole lines: " << log.lines.size() << LastLines(log);
}

}  // namespace

std::string LoggedLine::Temperatures() const {
  if (!parsed) return {};
  // The 3 is the space before the stamp plus CR LF: a 41-byte line keeps 41 - 19 - 3 = 19 bytes,
  // "39.5 32.0 30.0 35.0". Without the check above, a short unparsed line would make the
  // subtraction wrap.
  return text.substr(0, text.size() - kStampSize - 3);
}

std::string LoggedLine::Stamp() const {
  if (!parsed) return {};
  return text.substr(text.size() - kStampSize - 2, kStampSize);
}

LogLines SplitLog(std::string_view log) {
  LogLines out;
  std::size_t at = 0;
  // Just the CR LF pair ends a line; a lone CR or LF stays in the text, for ParseLogLine to judge.
  for (std::size_t end; (end = log.find("\r\n", at)) != std::string_view::npos; at = end + 2) {
    const std::string_view text = log.substr(at, end + 2 - at);
    out.lines.push_back({std::string(text), ParseLogLine(text)});
  }
  // When the log ends in CR LF, `at` equals its size and the tail is empty.
  out.tail = log.substr(at);
  return out;
}

LogLines ReadLog(const std::filesystem::path& path) {
  return SplitLog(ReadFile(path));
}

::testing::AssertionResult WellFormed(const LogLines& log) {
  if (::testing::AssertionResult parsed = LinesParse(log); !parsed) return parsed;
  if (!log.tail.empty()) {
    ::testing::AssertionResult torn = ::testing::AssertionFailure() << "bytes without CR LF ";
    if (log.lines.empty()) return torn << "and no whole line: " << Shown(log.tail);
    return torn << "after whole line " << log.lines.size() << ": " << Shown(log.tail);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllTemperatures(const LogLines& log, std::string_view temperatures) {
  // An unparsed line has empty Temperatures(), which could otherwise equal an empty expectation.
  if (::testing::AssertionResult parsed = LinesParse(log); !parsed) return parsed;
  for (std::size_t i = 0; i < log.lines.size(); ++i) {
    if (log.lines[i].Temperatures() != temperatures)
      return ::testing::AssertionFailure()
             << "log line " << i + 1 << " of " << log.lines.size() << " shows " << Shown(log.lines[i].Temperatures())
             << ", not " << Shown(temperatures) << ": " << Shown(log.lines[i].text);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WaitForLog(const std::filesystem::path& path,
                                      const std::function<bool(const LogLines&)>& until,
                                      std::chrono::milliseconds deadline) {
  return Wait(path, until, deadline, "log that the test waits for");
}

::testing::AssertionResult WaitForLogLines(const std::filesystem::path& path, std::size_t count,
                                           std::chrono::milliseconds deadline) {
  // At least `count`, because several lines may arrive between two polls.
  return Wait(
      path, [count](const LogLines& log) { return log.lines.size() >= count; }, deadline,
      std::to_string(count) + " whole lines");
}

}  // namespace kalorvik::testing
