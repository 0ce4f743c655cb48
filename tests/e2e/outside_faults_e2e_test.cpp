// The built program against what lies outside it: standard streams whose
// reader goes or never reads, a file-size limit, a signal the parent left
// ignored, odd sysfs trees and a hostile program name. In every case the log
// keeps its line on every tick during the fault, and one SIGTERM ends the
// program with status 0 soon after. Each case prints its figures: the status,
// the time from SIGTERM to the end, and the log lines written during the fault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "case_name.h"
#include "log_lines.h"
#include "program_run.h"
#include "test_pipe.h"

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::CaseName;
using kalorvik::testing::FdTarget;
using kalorvik::testing::LoggedLine;
using kalorvik::testing::LogLines;
using kalorvik::testing::ProgramRun;
using kalorvik::testing::ReadFile;
using kalorvik::testing::ReadLog;
using kalorvik::testing::RunOptions;
using kalorvik::testing::TestPipe;
using kalorvik::testing::WaitFor;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Ending after a close signal: generous, as a hang is what is looked for.
constexpr auto kEndDeadline = 5s;
// Log lines that must come during the fault, one a tick.
constexpr std::size_t kLinesDuringFault = 3;

// One laptop zone, well below its passive trip.
constexpr long long kCool = 39500;
constexpr long long kHot = 90000;
void AddLaptopZone(ProgramRun& run, int n, long long temp, const std::string& path) {
  run.Tree().AddZone(n, "acpitz", temp, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}}, path);
}

// Whole log lines whose current temperature is `current`.
std::size_t LinesShowing(const LogLines& log, double current) {
  return static_cast<std::size_t>(std::count_if(log.lines.begin(), log.lines.end(), [&](const LoggedLine& line) {
    return line.parsed && line.parsed.line.current == current;
  }));
}
std::size_t LinesShowing(const ProgramRun& run, double current) {
  return LinesShowing(ReadLog(run.LogPath()), current);
}

// What a case holds while its program runs. A fault that comes later than
// the start says when it began.
struct Fault {
  ProgramRun& run;
  std::unique_ptr<TestPipe> pipe;
  std::size_t linesBefore = 0;
  Clock::time_point began = Clock::now();
  pid_t pid() { return run.Program().pid(); }
  void Begins() {
    linesBefore = ReadLog(run.LogPath()).lines.size();
    began = Clock::now();
  }
};

struct Case {
  const char* what;
  // The tree (one laptop zone THM0 at 39.5 C when not given) and the start.
  std::function<void(Fault&)> tree;
  std::function<RunOptions(Fault&)> start;
  // Brings the fault about once the program runs; a failure when it could not.
  std::function<::testing::AssertionResult(Fault&)> fault;
  // What the log shows during the fault: the current temperature.
  double current;
  // Checks while the program still runs, after the fault's log lines, and
  // after the end.
  std::function<void(Fault&)> running;
  std::function<void(Fault&)> ended;
};

// Until `lines` whole lines show `current`, or the program has ended; each
// line checked as it comes.
::testing::AssertionResult LogHasLines(Fault& f, std::size_t lines, double current,
                                       std::chrono::seconds deadline = 20s) {
  ::testing::AssertionResult waited = kalorvik::testing::WaitForLog(
      f.run.LogPath(),
      [&](const LogLines& log) { return LinesShowing(log, current) >= lines || !f.run.Program().Running(); }, deadline);
  if (!waited) return waited;
  const std::size_t shown = LinesShowing(f.run, current);
  if (shown < lines)
    return ::testing::AssertionFailure() << "the program ended with " << shown << " of " << lines
                                         << " log lines showing " << current;
  return ::testing::AssertionSuccess();
}

// Flips the zone across its passive trip and back, waiting each time for
// the log to show the new temperature: every crossing writes a line on
// standard error.
::testing::AssertionResult CrossTheTrip(Fault& f) {
  for (long long temp : {kHot, kCool, kHot, kCool}) {
    f.run.Tree().SetZoneFile(0, "temp", std::to_string(temp) + "\n");
    const double shown = static_cast<double>(temp) / 1000;
    const std::size_t before = LinesShowing(f.run, shown);
    if (::testing::AssertionResult logged = LogHasLines(f, before + 1, shown); !logged) return logged;
  }
  return ::testing::AssertionSuccess();
}

const Case kCases[] = {
    {"stdout a pipe whose reader exits after one line (| head -1)",
     [](Fault& f) {
       // The report is larger than the pipe: it is still being written when
       // the reader goes.
       AddLaptopZone(f.run, 0, kCool, "\\_TZ_.THM0");
       for (int n = 1; n <= 600; ++n) {
         char path[32];
         std::snprintf(path, sizeof path, "\\_TZ_.Z%03d", n);
         AddLaptopZone(f.run, n, kCool, path);
       }
     },
     [](Fault& f) {
       f.pipe = std::make_unique<TestPipe>(false);
       return RunOptions{.beforeExec = [fd = f.pipe->write] { dup2(fd, 1); }};
     },
     [](Fault& f) -> ::testing::AssertionResult {
       pollfd p{f.pipe->read, POLLIN, 0};
       if (poll(&p, 1, 20000) != 1) return ::testing::AssertionFailure() << "nothing on standard output";
       std::string line;
       char c;
       while (line.find('\n') == std::string::npos && read(f.pipe->read, &c, 1) == 1) line += c;
       f.pipe->CloseRead();
       f.Begins();
       EXPECT_EQ(line, "WM_ADJUSTWINDOWPOS rc=0\n");
       return ::testing::AssertionSuccess();
     },
     39.5,
     [](Fault& f) {
       // Written no more once its reader has gone.
       EXPECT_EQ(FdTarget(f.pid(), 1), "/dev/null");
     },
     {}},

    {"stderr a full pipe nobody reads, headless, the temperature crossing the trip",
     {},
     [](Fault& f) {
       f.pipe = std::make_unique<TestPipe>(true);
       return RunOptions{.beforeExec = [fd = f.pipe->write] { dup2(fd, 2); }};
     },
     [](Fault& f) {
       ::testing::AssertionResult first = LogHasLines(f, 1, 39.5);
       return first ? CrossTheTrip(f) : first;
     },
     39.5,
     [](Fault& f) { EXPECT_EQ(FdTarget(f.pid(), 2).rfind("pipe:", 0), 0u) << FdTarget(f.pid(), 2); },
     [](Fault& f) {
       // The lines were dropped, the stream kept: it may take lines again.
       EXPECT_EQ(f.pipe->Drain().size(), f.pipe->prefilled);
       EXPECT_NE(f.run.Stdout().find("Thermal zone \"THM0\"\n"), std::string::npos);
     }},

    {"stdout a file, the report past the file-size limit",
     {},
     [](Fault&) {
       return RunOptions{.beforeExec = [] {
         // 96 bytes of room for the report; the log has 4096.
         lseek(1, 4000, SEEK_SET);
         const rlimit limit{4096, 4096};
         setrlimit(RLIMIT_FSIZE, &limit);
       }};
     },
     [](Fault& f) { return LogHasLines(f, 1, 39.5); },
     39.5,
     {},
     [](Fault& f) {
       const std::string out = f.run.Stdout();
       EXPECT_EQ(out.size(), 4096u);
       EXPECT_EQ(out.compare(4000, 24, "WM_ADJUSTWINDOWPOS rc=0\n"), 0) << out.substr(4000);
     }},

    {"SIGINT ignored at exec: SIGINT does not end it, SIGTERM does",
     {},
     [](Fault&) { return RunOptions{.beforeExec = [] { signal(SIGINT, SIG_IGN); }}; },
     [](Fault& f) {
       ::testing::AssertionResult first = LogHasLines(f, 1, 39.5);
       if (!first) return first;
       f.Begins();
       kill(f.pid(), SIGINT);
       return ::testing::AssertionSuccess();
     },
     39.5,
     {},
     {}},

    {"a self-looping zone link beside a good zone",
     [](Fault& f) {
       f.run.Tree().Symlink("class/thermal/thermal_zone0", "thermal_zone0");
       f.run.Tree().AddZone(1, "acpitz", 41000, {{"critical", 100000}}, "\\_TZ_.THM1");
     },
     {},
     {},
     41.0,
     {},
     [](Fault& f) {
       EXPECT_EQ(f.run.Stdout().rfind("WM_ADJUSTWINDOWPOS rc=0\nThermal zone \"THM1\"\n", 0), 0u) << f.run.Stdout();
       EXPECT_EQ(f.run.Stderr(), "kalorvik: no display; running without a window\n");
     }},

    {"zone 18576, past the lettered names",
     [](Fault& f) {
       f.run.Tree().AddZone(0, "acpitz", 45000);
       f.run.Tree().AddZone(18576, "acpitz", 42000, {{"critical", 100000}});
     },
     {},
     {},
     42.0,
     {},
     [](Fault& f) {
       const std::string out = f.run.Stdout();
       EXPECT_NE(out.find("Thermal zone \"TZ00\"\n"), std::string::npos) << out;
       EXPECT_NE(out.find("Thermal zone \"A000\"\n"), std::string::npos) << out;
     }},

    {"ESC sequences in argv[0]",
     {},
     [](Fault&) {
       return RunOptions{.launcher = {"/bin/bash", "-c", "exec -a $'kal\\e[31morvik\\e]0;x\\a' \"$0\""}};
     },
     {},
     39.5,
     {},
     [](Fault& f) {
       EXPECT_EQ(f.run.Stderr(), "kal\\x1B[31morvik\\x1B]0;x\\x07: no display; running without a window\n");
     }},
};

// One case from start to end; a failure ends only this case.
void RunCase(const Case& c) {
  ProgramRun run("kalorvik-outside");
  Fault f{run, nullptr};
  if (c.tree) {
    c.tree(f);
  } else {
    AddLaptopZone(run, 0, kCool, "\\_TZ_.THM0");
  }
  run.Start(c.start ? c.start(f) : RunOptions{});
  if (c.fault) {
    ASSERT_TRUE(c.fault(f)) << "the fault never came about; wait status " << run.Program().WaitEnded(0ms).value_or(-1)
                            << " (-1: running)\n"
                            << run.Stderr();
  }
  const std::size_t before = LinesShowing(run, c.current);
  const ::testing::AssertionResult kept = LogHasLines(f, before + kLinesDuringFault, c.current);
  const std::size_t during = ReadLog(run.LogPath()).lines.size() - f.linesBefore;
  const double faultSeconds = std::chrono::duration<double>(Clock::now() - f.began).count();
  ASSERT_TRUE(run.Program().Running()) << "the program ended by itself, wait status "
                                       << run.Program().WaitEnded(0ms).value_or(-1) << "\n"
                                       << run.Stderr();
  EXPECT_TRUE(kept) << "log lines showing " << c.current
                    << " during the fault: " << LinesShowing(run, c.current) - before;
  if (c.running) c.running(f);

  ASSERT_TRUE(run.EndsCleanlyOn(SIGTERM, kEndDeadline));
  const double seconds = std::chrono::duration<double>(run.SignalToEnd()).count();
  const std::optional<int> status = run.Program().WaitEnded(0ms);
  EXPECT_TRUE(kalorvik::testing::WellFormed(ReadLog(run.LogPath())));
  if (c.ended) c.ended(f);
  std::printf("| %s | %d | %.3f | %zu | %.1f |\n", c.what, WEXITSTATUS(*status), seconds, during, faultSeconds);
}

// Shown when a row fails.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

class OutsideFaultsE2eTest : public ::testing::TestWithParam<Case> {};

TEST_P(OutsideFaultsE2eTest, NothingOutsideStopsTheLogOrKillsTheProgram) {
  std::printf("| case | status | s after SIGTERM | log lines during the fault | over s |\n");
  RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Faults, OutsideFaultsE2eTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return CaseName(row.param.what); });

// --help and --version into a pipe whose reader has gone: said, status 1,
// not killed by SIGPIPE.
TEST(OutsideFaultsE2eTest, AnswersIntoAClosedPipeFailWithStatusOne) {
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    ProgramRun run("kalorvik-outside");
    TestPipe pipe(false);
    pipe.CloseRead();
    run.Start({.args = {arg}, .beforeExec = [fd = pipe.write] { dup2(fd, 1); }});
    const std::optional<int> status = run.Program().WaitEnded(10s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(run.Stderr(), "kalorvik: cannot write to standard output\n");
  }
}

}  // namespace
