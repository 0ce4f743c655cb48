// Arcs of the picture, painted as libgd's gdImageArc paints them.
#pragma once

#include <gd.h>

// Paints what gdImageArc(image, cx, cy, w, h, s, e, color) paints, pixel
// for pixel, with the image's blending as it is. libgd draws an arc as one
// short line per degree; the pixels those lines paint, and how often each,
// are learnt once per arc and image size, and checked against gdImageArc
// itself before use: an arc that does not match is left to gdImageArc.
void DrawArc(gdImagePtr image, int cx, int cy, int w, int h, int s, int e, int color);
