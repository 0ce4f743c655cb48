// The one way a line reaches standard error: "<name>: <text>", the name as
// the program was started, nothing in it that a terminal would act on.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "crt.h"
#include "crt_process.h"

namespace {

// A message longer than this is cut; its outside parts are cut long before.
constexpr std::size_t kLineLimit = 2048;

}  // namespace

void CrtMessage(const char* format, ...) {
  char text[kLineLimit];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  std::size_t taken = 0;
  std::string line = kalorvik::crt::ShownProgramName();
  line += ": ";
  line += kalorvik::crt::EscapeText(text, kLineLimit, &taken, kalorvik::crt::Backslash::kKept);
  if (static_cast<std::size_t>(length) >= sizeof text || text[taken] != '\0') line += "...";
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
