// The headless driver: windows live only in the core's records (where
// tests read their pixels); nothing is drawn, no event ever arrives, the
// message box goes to standard error. The seam's defaults are all of it.
#include <cstdio>

#include "../display_driver.h"
#include "crt_process.h"
#include "window_services.h"

namespace kalorvik::pm {

ULONG MessageBoxOnStderr(const std::string& captionUtf8, const std::string& textUtf8) {
  // The box's own caption, not the program's name; escaped as a message is.
  const std::string line = captionUtf8 + ": " + textUtf8;
  std::fprintf(stderr, "%s\n", crt::EscapeText(line.c_str(), line.size(), nullptr, crt::Backslash::kKept).c_str());
  std::fflush(stderr);
  return MBID_OK;
}

namespace {

class HeadlessDriver final : public DisplayDriver {
 public:
  const char* Name() const override { return "headless"; }
};

}  // namespace

std::unique_ptr<DisplayDriver> CreateHeadlessDriver() {
  return std::make_unique<HeadlessDriver>();
}

}  // namespace kalorvik::pm
