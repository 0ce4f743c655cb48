// The message box: no toolkit and no font renderer is loaded for the one
// box the program may show before it ends, so the caption and text go to
// standard error, as without a screen, and the box counts as answered.
#include "wayland_driver.h"

namespace kalorvik::pm::wl {

ULONG WaylandDriver::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, ULONG /*style*/,
                                ModalWait& /*wait*/) {
  return MessageBoxOnStderr(captionUtf8, textUtf8);
}

}  // namespace kalorvik::pm::wl
