// The two ways out of the diagram module.
#include "picture_delivery.h"

#include <cstdio>

#include "image_layout.h"

void DeliverToBuffer(gdImagePtr image, unsigned char* pixels, int areaWidth, int areaHeight) {
  if (areaWidth < 1 || areaHeight < 1) return;
  // 64-bit arithmetic: a row length or offset of a huge area must not wrap.
  const long long rowLength = ImageRowPixels(areaWidth);
  // The true-colour pixels are read straight from the image's rows, as
  // gdImageGetPixel would return them; beyond the picture they read as 0.
  const int pictureWidth = gdImageSX(image);
  const int pictureHeight = gdImageSY(image);
  const bool trueColor = gdImageTrueColor(image);
  for (int y = 0; y < areaHeight; ++y) {
    unsigned char* row = pixels + kImagePixelBytes * (static_cast<long long>(y) * rowLength);
    const int* source = trueColor && y < pictureHeight ? image->tpixels[y] : nullptr;
    // Blue, green, red per pixel; behind the row's last pixel its alpha
    // byte, as a 4-byte little-endian store of each pixel in turn leaves
    // it. It lands on the row's slack, on the next row's first byte
    // (rewritten by that row) or on the buffer's spare row.
    const int copied = source != nullptr ? (areaWidth < pictureWidth ? areaWidth : pictureWidth) : 0;
    unsigned int value = 0;
    unsigned char* p = row;
    for (int x = 0; x < copied; ++x, p += 3) {
      value = static_cast<unsigned int>(source[x]);
      p[0] = static_cast<unsigned char>(value);
      p[1] = static_cast<unsigned char>(value >> 8);
      p[2] = static_cast<unsigned char>(value >> 16);
    }
    for (int x = copied; x < areaWidth; ++x, p += 3) {
      value = trueColor || y >= pictureHeight || x >= pictureWidth
                  ? 0u
                  : static_cast<unsigned int>(gdImageGetPixel(image, x, y));
      p[0] = static_cast<unsigned char>(value);
      p[1] = static_cast<unsigned char>(value >> 8);
      p[2] = static_cast<unsigned char>(value >> 16);
    }
    p[0] = static_cast<unsigned char>(value >> 24);
  }
}

void DeliverToFile(gdImagePtr image, const char* fileName) {
  std::FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) return;
  gdImageTrueColorToPalette(image, 0, 256);
  gdImagePngEx(image, file, 9);
  std::fclose(file);
}
