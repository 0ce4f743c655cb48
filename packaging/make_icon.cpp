// Build-time tool: draws the application icon, a thermometer (glass tube,
// bulb, red column) that fills its square, from one geometry worked out for
// each size so that edges fall on whole pixels and the small sizes stay
// legible. Writes a PNG at a pixel size, or the same drawing as SVG.
//   kalorvik_make_icon SIZE OUTPUT.png
//   kalorvik_make_icon svg OUTPUT.svg
#include <gd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The SVG is the drawing at this size, scalable from there.
constexpr int kSvgSize = 128;
// Samples per pixel side when working out how much of a pixel a shape covers.
constexpr int kSamples = 16;

struct Colour {
  int r, g, b;
  const char* hex;
};
constexpr Colour kOutline = {0x2e, 0x34, 0x36, "#2e3436"};
constexpr Colour kGlass = {0xee, 0xee, 0xec, "#eeeeec"};
constexpr Colour kRed = {0xcc, 0x00, 0x00, "#cc0000"};

// A tube with round ends from `top` down to the bulb's centre, and the bulb:
// the outline's outer edge, the glass inside it, and the red column with
// its flat top.
struct Shape {
  double halfWidth;  // of the tube
  double top;        // of the tube, or the column's level
  double radius;     // of the bulb
  bool roundTop;
};

// Scale marks beside the tube, from the larger sizes up.
struct Ticks {
  int count;
  double left, length, thickness, first, step;
};

struct Icon {
  double centreX, bulbY;
  Shape outline, glass, red;
  Ticks ticks;
};

// Whole pixels for the tube's sides, the outline and the gaps; the bulb may
// fall between pixels, being round anyway.
Icon Geometry(int size) {
  const double margin = std::max(1L, std::lround(size / 32.0));
  const double line = std::max(1L, std::lround(size / 24.0));
  const double gap = size < 24 ? 0 : std::max(1L, std::lround(size / 32.0));
  const double halfWidth = std::lround(size * 0.125);
  const double radius = size * 0.25;
  Icon icon;
  icon.centreX = size / 2.0;
  icon.bulbY = size - margin - radius;
  icon.outline = {halfWidth, margin, radius, true};
  icon.glass = {halfWidth - line, margin + line, radius - line, true};
  const double level = margin + std::lround((icon.bulbY - margin) * 0.4);
  icon.red = {halfWidth - line - gap, level, radius - line - gap, false};
  // Evenly from below the tube's round end down to a line's width above
  // where the bulb's outline passes under the marks' near end.
  const int count = size < 24 ? 0 : size < 48 ? 3 : 4;
  const double left = icon.centreX + halfWidth + gap + line;
  const double length = std::max(2L, std::lround(size * 0.08));
  const double reach = left - icon.centreX;
  const double bulbTop = reach < radius ? icon.bulbY - std::sqrt(radius * radius - reach * reach) : icon.bulbY;
  const double first = margin + 2 * halfWidth;
  const double last = std::floor(bulbTop) - 2 * line;
  const double step = count > 1 ? std::floor((last - first) / (count - 1)) : 0;
  icon.ticks = {count, left, length, line, first, step};
  return icon;
}

bool OnTick(const Ticks& ticks, double x, double y) {
  if (x < ticks.left || x >= ticks.left + ticks.length) return false;
  for (int i = 0; i < ticks.count; ++i) {
    const double top = ticks.first + i * ticks.step;
    if (y >= top && y < top + ticks.thickness) return true;
  }
  return false;
}

bool Inside(const Icon& icon, const Shape& shape, double x, double y) {
  if (&shape == &icon.outline && OnTick(icon.ticks, x, y)) return true;
  const double dx = x - icon.centreX;
  const double bulb = y - icon.bulbY;
  if (dx * dx + bulb * bulb <= shape.radius * shape.radius) return true;
  if (std::fabs(dx) > shape.halfWidth || y > icon.bulbY) return false;
  if (!shape.roundTop) return y >= shape.top;
  const double end = shape.top + shape.halfWidth;
  if (y >= end) return true;
  return dx * dx + (y - end) * (y - end) <= shape.halfWidth * shape.halfWidth;
}

double Coverage(const Icon& icon, const Shape& shape, int px, int py) {
  int inside = 0;
  for (int sy = 0; sy < kSamples; ++sy)
    for (int sx = 0; sx < kSamples; ++sx)
      inside += Inside(icon, shape, px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
  return static_cast<double>(inside) / (kSamples * kSamples);
}

// Outline, glass and red laid over each other, each by its coverage, on a
// transparent square.
gdImagePtr DrawPng(int size) {
  const Icon icon = Geometry(size);
  gdImagePtr image = gdImageCreateTrueColor(size, size);
  if (image == nullptr) return nullptr;
  gdImageAlphaBlending(image, 0);
  gdImageSaveAlpha(image, 1);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied
      for (const auto& [shape, colour] :
           {std::pair{&icon.outline, kOutline}, std::pair{&icon.glass, kGlass}, std::pair{&icon.red, kRed}}) {
        const double c = Coverage(icon, *shape, x, y);
        r = colour.r * c + r * (1 - c);
        g = colour.g * c + g * (1 - c);
        b = colour.b * c + b * (1 - c);
        a = c + a * (1 - c);
      }
      int pixel = gdTrueColorAlpha(0, 0, 0, gdAlphaTransparent);
      if (a > 0) {
        const int alpha = gdAlphaMax - static_cast<int>(std::lround(a * gdAlphaMax));
        pixel = gdTrueColorAlpha(static_cast<int>(std::lround(r / a)), static_cast<int>(std::lround(g / a)),
                                 static_cast<int>(std::lround(b / a)), alpha);
      }
      gdImageSetPixel(image, x, y, pixel);
    }
  }
  return image;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// Each shape as a rounded (or plain) rectangle down to the bulb's centre and
// a circle: the same figures the PNGs are sampled from.
std::string SvgShape(const Icon& icon, const Shape& shape, const Colour& colour) {
  const double bottom = icon.bulbY + (shape.roundTop ? shape.halfWidth : 0);
  std::string out = "  <g fill=\"" + std::string(colour.hex) + "\">\n";
  out += "    <rect x=\"" + Number(icon.centreX - shape.halfWidth) + "\" y=\"" + Number(shape.top) + "\" width=\"" +
         Number(2 * shape.halfWidth) + "\" height=\"" + Number(bottom - shape.top) + "\"";
  if (shape.roundTop) out += " rx=\"" + Number(shape.halfWidth) + "\"";
  out += "/>\n";
  out += "    <circle cx=\"" + Number(icon.centreX) + "\" cy=\"" + Number(icon.bulbY) + "\" r=\"" +
         Number(shape.radius) + "\"/>\n";
  for (int i = 0; &shape == &icon.outline && i < icon.ticks.count; ++i)
    out += "    <rect x=\"" + Number(icon.ticks.left) + "\" y=\"" + Number(icon.ticks.first + i * icon.ticks.step) +
           "\" width=\"" + Number(icon.ticks.length) + "\" height=\"" + Number(icon.ticks.thickness) + "\"/>\n";
  return out + "  </g>\n";
}

std::string DrawSvg() {
  const Icon icon = Geometry(kSvgSize);
  const std::string size = std::to_string(kSvgSize);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size + "\" viewBox=\"0 0 " +
         size + " " + size + "\">\n";
  out += "  <title>Kalorvik</title>\n";
  out += SvgShape(icon, icon.outline, kOutline);
  out += SvgShape(icon, icon.glass, kGlass);
  out += SvgShape(icon, icon.red, kRed);
  out += "</svg>\n";
  return out;
}

bool Written(std::FILE* out, const char* program, const char* path) {
  const bool ok = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, path);
    std::remove(path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE OUTPUT.png | %s svg OUTPUT.svg\n", argv[0], argv[0]);
    return 2;
  }
  const bool svg = std::strcmp(argv[1], "svg") == 0;
  const int size = svg ? kSvgSize : std::atoi(argv[1]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "%s: icon size %s is not between 16 and 1024\n", argv[0], argv[1]);
    return 2;
  }

  gdImagePtr image = nullptr;
  if (!svg && (image = DrawPng(size)) == nullptr) {
    std::fprintf(stderr, "%s: out of memory\n", argv[0]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], std::strerror(errno));
    if (image != nullptr) gdImageDestroy(image);
    return 1;
  }
  if (svg) {
    std::fputs(DrawSvg().c_str(), out);
  } else {
    gdImagePngEx(image, out, 9);
    gdImageDestroy(image);
  }
  return Written(out, argv[0], argv[2]) ? 0 : 1;
}
