// The two ways out of the diagram module.
#include "picture_delivery.h"

#include <cstdio>

void DeliverToBuffer(gdImagePtr image, unsigned char* pixels, int areaWidth, int areaHeight) {
    if (areaWidth < 1 || areaHeight < 1) return;
    // 64-bit arithmetic: a row length or offset of a huge area must not wrap.
    const long long rowLength = (static_cast<long long>(areaWidth) - 1) / 32 * 32 + 32;
    // The true-colour pixels are read straight from the image's rows, as
    // gdImageGetPixel would return them; beyond the picture they read as 0.
    const int pictureWidth = gdImageSX(image);
    const int pictureHeight = gdImageSY(image);
    for (int y = 0; y < areaHeight; ++y) {
        unsigned char* row = pixels + 3 * (static_cast<long long>(y) * rowLength);
        const int* source = gdImageTrueColor(image) && y < pictureHeight ? image->tpixels[y] : nullptr;
        for (int x = 0; x < areaWidth; ++x) {
            unsigned int value = 0;
            if (!gdImageTrueColor(image)) value = static_cast<unsigned int>(gdImageGetPixel(image, x, y));
            else if (source != nullptr && x < pictureWidth) value = static_cast<unsigned int>(source[x]);
            // One 4-byte store per pixel, little-endian: blue, green, red and
            // the alpha byte, which the next pixel's store overwrites. The last
            // of a row lands on the row's slack, on the next row's first byte
            // (rewritten by that row) or on the buffer's spare row.
            unsigned char* p = row + 3 * static_cast<long long>(x);
            p[0] = static_cast<unsigned char>(value);
            p[1] = static_cast<unsigned char>(value >> 8);
            p[2] = static_cast<unsigned char>(value >> 16);
            p[3] = static_cast<unsigned char>(value >> 24);
        }
    }
}

void DeliverToFile(gdImagePtr image, const char* fileName) {
    std::FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr) return;
    gdImageTrueColorToPalette(image, 0, 256);
    gdImagePngEx(image, file, 9);
    std::fclose(file);
}
