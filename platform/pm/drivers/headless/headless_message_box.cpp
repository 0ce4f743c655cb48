// Without a screen nobody can press OK: the box's caption and text go to
// standard error and the box counts as answered.
#include <cstdio>

#include "../display_driver.h"
#include "window_services.h"

namespace pm {

ULONG HeadlessMessageBox(const std::string& captionUtf8, const std::string& textUtf8) {
  std::fprintf(stderr, "%s: %s\n", captionUtf8.c_str(), textUtf8.c_str());
  std::fflush(stderr);
  return MBID_OK;
}

}  // namespace pm
