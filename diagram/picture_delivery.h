// Handing the finished picture over: into a 24-bit image buffer or a file.
#pragma once

#include <gd.h>

// Copies columns 0 to areaWidth - 1 of rows 0 to areaHeight - 1 into
// `pixels`, image row y into buffer row y; pixels beyond the picture are
// black.
void DeliverToBuffer(gdImagePtr image, unsigned char* pixels, int areaWidth, int areaHeight);

// Replaces `fileName` with the picture as a palette PNG; writes nothing when
// the file cannot be opened.
void DeliverToFile(gdImagePtr image, const char* fileName);
