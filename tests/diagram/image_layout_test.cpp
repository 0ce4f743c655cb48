#include "image_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ImageRowPixels, RoundsTheWidthUpToWholeBlocksOf32) {
  struct Case {
    std::int64_t width, rowPixels;
  } cases[] = {
      {1, 32}, {31, 32}, {32, 32}, {33, 64}, {51, 64}, {64, 64}, {65, 96}, {2147483647, 2147483648},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width);
    EXPECT_EQ(ImageRowPixels(c.width), c.rowPixels);
    // A row is a whole number of 4-byte words, as the bitmap's rows are.
    EXPECT_EQ(ImageRowPixels(c.width) * kImagePixelBytes % 4, 0);
  }
}

}  // namespace
