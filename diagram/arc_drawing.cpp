// DrawArc: the pixels of an arc learnt once, then painted directly.
#include "arc_drawing.h"

#include <cstdlib>
#include <vector>

namespace {

struct ARCPIXEL {
    int x, y;
    int times;  // paints of this pixel: each blends once more
};

struct ARCRECORD {
    int sx, sy, cx, cy, w, h, s, e;
    bool exact;  // false: the replay did not match, use gdImageArc
    std::vector<ARCPIXEL> pixels;
};

// The arcs learnt so far: a picture has a few, always the same ones.
std::vector<ARCRECORD> learntArcs;

const int kMarker = gdTrueColor(1, 2, 3);
const int kEmpty = gdTrueColor(0, 0, 0);

bool SameArc(const ARCRECORD& a, int sx, int sy, int cx, int cy, int w, int h, int s, int e) {
    return a.sx == sx && a.sy == sy && a.cx == cx && a.cy == cy && a.w == w && a.h == h && a.s == s && a.e == e;
}

void Paint(gdImagePtr image, const ARCRECORD& arc, int color) {
    for (const ARCPIXEL& p : arc.pixels)
        for (int i = 0; i < p.times; ++i) gdImageSetPixel(image, p.x, p.y, color);
}

void FillImage(gdImagePtr image, int color) {
    gdImageAlphaBlending(image, 0);
    gdImageFilledRectangle(image, 0, 0, gdImageSX(image) - 1, gdImageSY(image) - 1, color);
}

bool SameImages(gdImagePtr a, gdImagePtr b) {
    for (int y = 0; y < gdImageSY(a); ++y)
        for (int x = 0; x < gdImageSX(a); ++x)
            if (gdImageTrueColorPixel(a, x, y) != gdImageTrueColorPixel(b, x, y)) return false;
    return true;
}

// One gdImageArc of a single degree draws the line of that degree alone;
// counting what each paints gives every pixel's paints in the whole arc.
void Learn(ARCRECORD& arc, int color, int blending) {
    arc.exact = false;
    gdImagePtr scratch = gdImageCreateTrueColor(arc.sx, arc.sy);
    gdImagePtr check = gdImageCreateTrueColor(arc.sx, arc.sy);
    if (scratch == nullptr || check == nullptr) {
        if (scratch != nullptr) gdImageDestroy(scratch);
        if (check != nullptr) gdImageDestroy(check);
        return;
    }
    std::vector<int> times(static_cast<std::size_t>(arc.sx) * arc.sy, 0);
    gdImageAlphaBlending(scratch, 0);
    const int reachX = std::abs(arc.w) / 2 + 2, reachY = std::abs(arc.h) / 2 + 2;
    for (int degree = arc.s; degree < arc.e; ++degree) {
        gdImageArc(scratch, arc.cx, arc.cy, arc.w, arc.h, degree, degree + 1, kMarker);
        for (int y = arc.cy - reachY; y <= arc.cy + reachY; ++y) {
            for (int x = arc.cx - reachX; x <= arc.cx + reachX; ++x) {
                if (!gdImageBoundsSafe(scratch, x, y) || gdImageTrueColorPixel(scratch, x, y) != kMarker) continue;
                ++times[static_cast<std::size_t>(y) * arc.sx + x];
                gdImageSetPixel(scratch, x, y, kEmpty);
            }
        }
    }
    for (int y = 0; y < arc.sy; ++y)
        for (int x = 0; x < arc.sx; ++x)
            if (int n = times[static_cast<std::size_t>(y) * arc.sx + x]) arc.pixels.push_back({x, y, n});

    // The whole arc both ways, over two grounds: the same pixels or no use.
    bool same = true;
    for (int ground : {gdTrueColor(0, 0, 0), gdTrueColor(255, 255, 255)}) {
        FillImage(scratch, ground);
        FillImage(check, ground);
        gdImageAlphaBlending(scratch, blending);
        gdImageAlphaBlending(check, blending);
        gdImageArc(scratch, arc.cx, arc.cy, arc.w, arc.h, arc.s, arc.e, color);
        Paint(check, arc, color);
        same = same && SameImages(scratch, check);
    }
    arc.exact = same;
    gdImageDestroy(scratch);
    gdImageDestroy(check);
}

}  // namespace

void DrawArc(gdImagePtr image, int cx, int cy, int w, int h, int s, int e, int color) {
    // Learnt only for true-colour images and arcs within one turn, as ours are.
    if (!gdImageTrueColor(image) || s < 0 || e > 360 || s >= e) {
        gdImageArc(image, cx, cy, w, h, s, e, color);
        return;
    }
    const int sx = gdImageSX(image), sy = gdImageSY(image);
    ARCRECORD* arc = nullptr;
    for (ARCRECORD& known : learntArcs)
        if (SameArc(known, sx, sy, cx, cy, w, h, s, e)) arc = &known;
    if (arc == nullptr) {
        if (learntArcs.size() >= 8) learntArcs.clear();  // pictures of many sizes: start over
        learntArcs.push_back(ARCRECORD{sx, sy, cx, cy, w, h, s, e, false, {}});
        arc = &learntArcs.back();
        Learn(*arc, color, image->alphaBlendingFlag);
    }
    if (arc->exact) Paint(image, *arc, color);
    else gdImageArc(image, cx, cy, w, h, s, e, color);
}
