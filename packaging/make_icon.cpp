// Build-time tool: draws the application icon, the thermometer exactly as the
// window shows it, stood upright and centred on a transparent square.
//   kalorvik_make_icon SIZE OUTPUT.png
#include <gd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "thermometer_drawing.h"

namespace {

constexpr int kPictureWidth = 50;
constexpr int kPictureHeight = 100;
// The temperature of the window's title before its first reading, with
// trip points typical of a laptop.
constexpr double kCurrent = 58.0;
constexpr double kCritical = 100.0;
constexpr double kPassive = 85.0;

// The thermometer as a true-colour image, bulb at the bottom. The diagram
// fills a 24-bit buffer whose row 0 is the one shown at the bottom.
gdImagePtr DrawUpright() {
  const int rowPixels = ((kPictureWidth - 1) / 32) * 32 + 32;
  // The diagram may write one byte past a row and uses a spare row below.
  std::vector<unsigned char> pixels(3 * static_cast<size_t>(rowPixels) * (kPictureHeight + 3) + 4);
  DrawThermometer(pixels.data(), kPictureWidth, kPictureHeight, kCurrent, kCritical, kPassive);

  gdImagePtr picture = gdImageCreateTrueColor(kPictureWidth, kPictureHeight);
  if (picture == nullptr) return nullptr;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const unsigned char* bgr = &pixels[3 * (static_cast<size_t>(y) * rowPixels + x)];
      gdImageSetPixel(picture, x, kPictureHeight - 1 - y, gdTrueColor(bgr[2], bgr[1], bgr[0]));
    }
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE OUTPUT.png\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "%s: icon size %s is not between 16 and 1024\n", argv[0], argv[1]);
    return 2;
  }

  gdImagePtr picture = DrawUpright();
  gdImagePtr icon = gdImageCreateTrueColor(size, size);
  if (picture == nullptr || icon == nullptr) {
    std::fprintf(stderr, "%s: out of memory\n", argv[0]);
    if (icon != nullptr) gdImageDestroy(icon);
    if (picture != nullptr) gdImageDestroy(picture);
    return 1;
  }
  gdImageAlphaBlending(icon, 0);
  gdImageSaveAlpha(icon, 1);
  gdImageFilledRectangle(icon, 0, 0, size - 1, size - 1, gdTrueColorAlpha(0, 0, 0, gdAlphaTransparent));

  // Pixel for pixel where it fits, so the larger icons stay sharp; scaled
  // down to the icon's height otherwise.
  const int height = std::min(size, kPictureHeight);
  const int width = (kPictureWidth * height + kPictureHeight / 2) / kPictureHeight;
  const int left = (size - width) / 2;
  const int top = (size - height) / 2;
  if (height == kPictureHeight)
    gdImageCopy(icon, picture, left, top, 0, 0, kPictureWidth, kPictureHeight);
  else
    gdImageCopyResampled(icon, picture, left, top, 0, 0, width, height, kPictureWidth, kPictureHeight);

  gdImageDestroy(picture);

  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], std::strerror(errno));
    gdImageDestroy(icon);
    return 1;
  }
  gdImagePngEx(icon, out, 9);
  gdImageDestroy(icon);
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
