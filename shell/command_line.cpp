// --help, --version and the refusal of everything else.
#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "crt.h"

namespace {

const char kUsage[] =
    "Usage: kalorvik [--help | --version]\n"
    "\n"
    "Shows the temperature of the machine's thermal zones as a small thermometer\n"
    "window whose title is the temperature in whole degrees Celsius, and prints a\n"
    "report of the zones on standard output at start-up. Every second it appends\n"
    "the current and trip-point temperatures with the date and time to kalor.log\n"
    "in the current directory.\n"
    "\n"
    "Its window goes to the Wayland compositor that WAYLAND_DISPLAY names, else to\n"
    "the X display that DISPLAY names (KWin and mutter hand it to X where both\n"
    "answer); with neither answering it runs without a window and only reports and\n"
    "logs. KALORVIK_DRIVER=wayland, x11 or headless picks one of the three (one that\n"
    "cannot start means no window). KALORVIK_SYSFS_ROOT names a directory to read\n"
    "the zones from instead of /sys. The degrees also show in the panel's tray (a\n"
    "status notifier item on the session bus, or an X system tray icon);\n"
    "KALORVIK_TRAY=off turns that off.\n"
    "\n"
    "To stop it, close the window, press Ctrl-C or send SIGTERM.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

// Shown arguments are cut after this many characters.
constexpr std::size_t kShownLimit = 64;

bool IsHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}
bool IsVersion(const char* arg) {
  return std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0;
}

// A full disk or a closed pipe is said, not passed over with status 0.
int Answer(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  CrtMessage("cannot write to standard output");
  return 1;
}

}  // namespace

int AnswerCommandLine(int argc, char** argv) {
  if (argc == 2 && IsHelp(argv[1])) return Answer(kUsage);
  if (argc == 2 && IsVersion(argv[1])) return Answer("kalorvik " KALORVIK_VERSION "\n");
  // Named: the first argument that is not an option; when all are, the
  // second, one answer too many. Anything after an option is unexpected.
  int wrong = 1;
  while (wrong < argc && (IsHelp(argv[wrong]) || IsVersion(argv[wrong]))) ++wrong;
  if (wrong == argc) wrong = 2;
  CrtMessage("%s argument %s; 'kalorvik --help' lists the options", wrong == 1 ? "unknown" : "unexpected",
             CrtQuoteText(argv[wrong], kShownLimit).c_str());
  return 2;
}
