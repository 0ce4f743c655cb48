// kalorvik-plot: draws kalor.log as a PNG. The log's end is found first, so
// that the span is known before the one pass over the file.
#include <errno.h>  // program_invocation_short_name
#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "local_time.h"
#include "log_file.h"
#include "plot_data.h"
#include "plot_picture.h"
#include "crt.h"

namespace {

// The file names and the 24 hours are repeated from Options, and the largest N from kMostHours by
// way of ParseArguments; change them together.
const char kUsage[] =
    "Usage: kalorvik-plot [--hours N | --all] [-o FILE] [LOG]\n"
    "\n"
    "Draws the temperatures of a kalor.log, as Kalorvik writes it, into an\n"
    "800 x 300 PNG picture: the current temperature over time, and the critical,\n"
    "passive and active trip points where the log has them. Lines that are not\n"
    "whole log lines are skipped and counted on standard error. LOG is\n"
    "./kalor.log when not given; the stamps are read as local time (TZ).\n"
    "\n"
    "  --hours N      the N hours up to the log's last line (default 24)\n"
    "  --all          the whole log\n"
    "  -o FILE        write the picture to FILE (default kalor.png)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

constexpr char kName[] = "kalorvik-plot";
// Up to a hundred years.
constexpr long kMostHours = 876000;
// Shown arguments are cut after this many characters.
constexpr std::size_t kShownLimit = 64;

// These defaults hold for whatever the command line leaves out.
struct Options {
  std::string log = "kalor.log";
  std::string output = "kalor.png";
  long hours = 24;
  bool all = false;
};

// A full disk or a closed pipe is said, not passed over with status 0.
int Answer(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  CrtMessage("cannot write to standard output");
  return 1;
}

// The hint names the program as it was started, as the line's start does.
int Refuse(const std::string& why) {
  const char* started = program_invocation_short_name;
  CrtMessage("%s; '%s --help' lists the options", why.c_str(),
             CrtShownText(started != nullptr && *started != '\0' ? started : kName).c_str());
  return 2;
}

int Fail(const std::string& why) {
  CrtMessage("%s", why.c_str());
  return 1;
}

// Digits only: no sign, blank or empty text. "024" gives 24.
bool ParseHours(const char* text, long* hours) {
  long value = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Tested after each digit, so value is at most 876000 before the next one and 8760009 after
    // it, which fits even a 32-bit long.
    if (value > kMostHours) return false;
  }
  *hours = value;
  // Zero hours would give an empty span, and the columns are found by dividing by its length.
  return value > 0;
}

// The long options without a short one have codes beyond any character.
enum { kOptionHours = 256, kOptionAll };
// "-": operands come back in their place (code 1), so that the first thing
// wrong on the line is the one named; ":": a missing value is told apart.
constexpr char kShortOptions[] = "-:ho:V";
const option kLongOptions[] = {
    {"hours", required_argument, nullptr, kOptionHours},
    {"all", no_argument, nullptr, kOptionAll},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The log's name: the one operand.
int TakeOperand(const char* arg, bool* haveLog, Options* options) {
  if (*haveLog) return Refuse("unexpected argument " + CrtQuoteText(arg, kShownLimit) + " after the log");
  if (*arg == '\0') return Refuse("the log's name is empty");
  options->log = arg;
  *haveLog = true;
  return -1;
}

// Fills `options`; -1 to go on, else the exit status.
int ParseArguments(int argc, char** argv, Options* options) {
  bool haveLog = false, haveHours = false;
  opterr = 0;  // the messages are ours
  optind = 1;
  for (;;) {
    // The argument being read, named whole when it is refused.
    const int at = optind;
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    int status = -1;
    switch (code) {
      case 1:
        status = TakeOperand(optarg, &haveLog, options);
        break;
      case 'h':
        return Answer(kUsage);
      case 'V':
        return Answer("kalorvik-plot " KALORVIK_VERSION "\n");
      case kOptionHours:
        if (!ParseHours(optarg, &options->hours))
          return Refuse("--hours takes a whole number of hours from 1 to 876000, not " +
                        CrtQuoteText(optarg, kShownLimit));
        haveHours = true;
        break;
      case kOptionAll:
        options->all = true;
        break;
      case 'o':
        if (*optarg == '\0') return Refuse("-o needs a file name");
        options->output = optarg;
        break;
      case ':':
        return Refuse(optopt == 'o' ? "-o needs a file name" : "--hours needs a number of hours");
      default:
        return Refuse("unknown option " + CrtQuoteText(argv[at < argc ? at : argc - 1], kShownLimit));
    }
    if (status >= 0) return status;
  }
  // After "--" everything is an operand.
  for (int i = optind; i < argc; ++i)
    if (const int status = TakeOperand(argv[i], &haveLog, options); status >= 0) return status;
  if (haveHours && options->all) return Refuse("--hours and --all exclude each other");
  return -1;
}

// Paths in messages: escaped like arguments, but cut only when very long.
std::string Shown(const std::string& path) {
  return CrtQuoteText(path.c_str(), 1024);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseArguments(argc, argv, &options); status >= 0) return status;
  tzset();

  kalorvik::LogFile log;
  std::string error;
  if (!log.Open(options.log, &error)) return Fail("cannot read " + Shown(options.log) + ": " + error);
  if (log.Size() == 0) return Fail(Shown(options.log) + " is empty: nothing to plot");
  kalorvik::LogLine last, first;
  if (!log.LastWholeLine(&last, &error))
    return Fail(error.empty() ? Shown(options.log) + " has no whole log line: nothing to plot"
                              : "cannot read " + Shown(options.log) + ": " + error);
  // In a repeated hour the later reading: the span then ends late rather
  // than leaving out the log's last lines.
  kalorvik::LocalClock clock;
  std::int64_t lastTime, firstTime;
  if (!clock.ToEpoch(last.stamp, INT64_MAX, &lastTime))
    return Fail("the time of the last line of " + Shown(options.log) + " is out of range");
  kalorvik::PlotSpan span{lastTime + 1 - options.hours * 3600, lastTime + 1};
  if (options.all) {
    if (!log.FirstWholeLine(&first, &error)) return Fail("cannot read " + Shown(options.log) + ": " + error);
    if (!clock.ToEpoch(first.stamp, INT64_MIN, &firstTime))
      return Fail("the time of the first line of " + Shown(options.log) + " is out of range");
    // A clock set back before the first line still gives a span.
    span = {std::min(firstTime, lastTime), std::max(firstTime, lastTime) + 1};
  }

  auto data = std::make_unique<kalorvik::PlotData>(span);
  kalorvik::ScanCounts counts;
  if (!log.Scan(data.get(), &counts, &error)) return Fail("cannot read " + Shown(options.log) + ": " + error);
  if (counts.skipped > 0)
    CrtMessage("skipped %llu %s (the first is line %llu: wrong %s)", static_cast<unsigned long long>(counts.skipped),
               counts.skipped == 1 ? "line that is not a whole log line" : "lines that are not whole log lines",
               static_cast<unsigned long long>(counts.firstSkipped), kalorvik::LogFieldName(counts.firstWrong));
  if (data->LinesInSpan() == 0) return Fail("no line of " + Shown(options.log) + " lies in the span: nothing to plot");

  if (!kalorvik::WritePlot(*data, options.log, options.output, &error))
    return Fail("cannot write " + Shown(options.output) + ": " + error);
  return 0;
}
