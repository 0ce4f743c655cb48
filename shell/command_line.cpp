// --help, --version and the refusal of everything else.
#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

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
    "With DISPLAY unset or empty it runs without a window and only reports and\n"
    "logs. KALORVIK_SYSFS_ROOT names a directory to read the zones from instead\n"
    "of /sys.\n"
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

// Length of the well-formed UTF-8 sequence at `s` (of `left` bytes), 0 when
// it is not one: overlong forms, surrogates and values past U+10FFFF are not.
std::size_t Utf8Length(const unsigned char* s, std::size_t left, unsigned long* codePoint) {
  std::size_t length;
  unsigned long value;
  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2;
    value = s[0] & 0x1F;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3;
    value = s[0] & 0x0F;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4;
    value = s[0] & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i] & 0x3F);
  }
  static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

// Characters a terminal draws as themselves: not the C1 controls, nor the
// invisible ones that reorder or hide text (bidirectional controls,
// zero-width characters, separators, the byte-order mark).
bool Printable(unsigned long c) {
  if (c < 0xA0) return false;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
      c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
    return false;
  return true;
}

// The argument as it may be put on a terminal: printable ASCII and printable
// UTF-8 as they are, a backslash doubled, every other byte as \xHH; long
// arguments cut, saying how long they were.
std::string Shown(const char* arg) {
  const auto* s = reinterpret_cast<const unsigned char*>(arg);
  const std::size_t size = std::strlen(arg);
  std::string shown = "'";
  std::size_t characters = 0, i = 0;
  while (i < size && characters < kShownLimit) {
    unsigned long codePoint = 0;
    std::size_t length;
    if (s[i] == '\\') {
      shown += "\\\\";
      length = 1;
    } else if (s[i] >= 0x20 && s[i] < 0x7F) {
      shown += static_cast<char>(s[i]);
      length = 1;
    } else if ((length = Utf8Length(s + i, size - i, &codePoint)) != 0 && Printable(codePoint)) {
      shown.append(arg + i, length);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", s[i]);
      shown += escape;
      length = 1;
    }
    i += length;
    ++characters;
  }
  shown += "'";
  if (i < size) shown += "... (" + std::to_string(size) + " bytes)";
  return shown;
}

// A full disk or a closed pipe is said, not passed over with status 0.
int Answer(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::fputs("kalorvik: cannot write to standard output\n", stderr);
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
  std::fprintf(stderr, "kalorvik: %s argument %s; 'kalorvik --help' lists the options\n",
               wrong == 1 ? "unknown" : "unexpected", Shown(argv[wrong]).c_str());
  return 2;
}
