// The C runtime's set-up, run before main and before any library's
// constructor (an executable's .preinit_array comes first of all): descriptors
// 0, 1 and 2 exist before anything is opened; a reader that has gone or a
// file-size limit makes a write fail rather than end the process; standard
// output goes out line by line whatever it is connected to, so a pipe or the
// journal gets the report as it is printed, and neither it nor standard error
// ever holds the tick; the close signals are caught before anything can be
// delivered late. Linked into the program only, not into the libraries.
#include <cstdio>
#include <cstring>

#include "crt_process.h"

namespace {

void StartProcess(int argc, char** argv, char**) {
  kalorvik::crt::OpenStandardDescriptors();
  kalorvik::crt::IgnoreStreamSignals();
  kalorvik::crt::UseStandardStreamsThatNeverWait();
  // program_invocation_short_name is set only after this runs.
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : nullptr;
  if (program != nullptr && std::strrchr(program, '/') != nullptr) program = std::strrchr(program, '/') + 1;
  kalorvik::crt::CatchCloseSignals(program);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kStartProcess)(int, char**, char**) = StartProcess;

}  // namespace
