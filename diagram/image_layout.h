// The layout of the 24-bit picture the diagram module fills and the shell's
// image buffer holds: 3 bytes per pixel (blue, green, red), rows bottom-up,
// each row a whole number of 32-pixel blocks long, no padding between rows.
// The one place that says so: the writer and the allocation must agree.
#pragma once

#include <cstdint>

constexpr int kImagePixelBytes = 3;

// The row length in pixels for a picture `width` pixels wide (at least 1):
// width rounded up to the next multiple of 32. In 64 bits, so that a huge
// width does not wrap.
constexpr std::int64_t ImageRowPixels(std::int64_t width) {
  return ((width - 1) / 32) * 32 + 32;
}
