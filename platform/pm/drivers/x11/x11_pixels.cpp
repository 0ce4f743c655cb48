// The screen's form of a pixel: worked out once per visual. The usual
// 24-bit TrueColor visual at 32 bits a pixel takes whole rows of plain
// stores; other TrueColor layouts go through one table per channel; visuals
// with a colormap get a cell per colour, allocated once (the picture has a
// handful) or the nearest cell the colormap has.
#include <cerrno>
#include <cstring>
#include <limits>

#include "crt.h"
#include "x11_driver.h"

namespace kalorvik::pm::x11 {
namespace {

// Position of the mask's lowest set bit, so 0xFF00 gives 8. The test for a zero mask ends a loop
// that would otherwise never find a set bit.
int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Counts the unbroken run of ones from the lowest set bit: 0xF800 is shifted down to 0x1F and
// gives 5, and a zero mask gives 0.
int Width(unsigned long mask) {
  int bits = 0;
  for (unsigned long m = mask >> Shift(mask); m & 1; m >>= 1) ++bits;
  return bits;
}

// An 8-bit channel's 256 values placed under the mask, whatever its width.
void ChannelTable(unsigned long mask, unsigned long* table) {
  const int shift = Shift(mask), bits = Width(mask);
  for (unsigned v = 0; v < 256; ++v) {
    // A channel narrower than eight bits keeps the value's top bits: under mask 0xF800, 255
    // becomes 255 >> 3 = 31, then 31 << 11 = 0xF800.
    const unsigned long scaled = bits >= 8 ? (static_cast<unsigned long>(v) << (bits - 8)) : (v >> (8 - bits));
    table[v] = (scaled << shift) & mask;
  }
}

bool HostIsLsbFirst() {
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF reaches XColor's full 0xFFFF; a
// plain shift by 8 would stop at 0xFF00.
std::uint16_t Expand(unsigned v) {
  return static_cast<std::uint16_t>(v * 0x101u);
}

}  // namespace

void X11Driver::LearnLayout() {
  Visual* visual = DefaultVisual(dpy, screen);
  const int depth = DefaultDepth(dpy, screen);
  // Stays 0 when no listed format has the default depth, which rules out the plain-store layout
  // below.
  int bitsPerPixel = 0;
  int formats = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy, &formats)) {
    for (int i = 0; i < formats; ++i)
      if (f[i].depth == depth) bitsPerPixel = f[i].bits_per_pixel;
    XFree(f);
  }
  // Replaces kUnknown before anything is decided, so Convert does not come back here for each
  // picture, and a case that sets no kind ends as kNone.
  layout.kind = PixelLayout::Kind::kNone;
  const char* why = "the screen's pixel format is unknown";
  switch (visual->c_class) {
    case TrueColor:
      if (!visual->red_mask || !visual->green_mask || !visual->blue_mask) {
        why = "its TrueColor visual has no channel masks";
      } else if (depth == 24 && bitsPerPixel == 32 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                 visual->blue_mask == 0xFF) {
        layout.kind = PixelLayout::Kind::kRgb32;
        // The image holds its bytes in the server's order, while Convert stores whole 32-bit words
        // in the host's. They differ when exactly one side is LSB first.
        layout.swapBytes = (ImageByteOrder(dpy) == LSBFirst) != HostIsLsbFirst();
      } else {
        ChannelTable(visual->red_mask, layout.red);
        ChannelTable(visual->green_mask, layout.green);
        ChannelTable(visual->blue_mask, layout.blue);
        layout.kind = PixelLayout::Kind::kMasks;
      }
      break;
    // DirectColor has channel masks too, but its channel values are indices into a colormap, so it
    // cannot use the mask tables.
    case DirectColor:
    case PseudoColor:
    case StaticColor:
    case GrayScale:
    case StaticGray:
      layout.kind = PixelLayout::Kind::kCells;
      break;
    default:
      break;
  }
  if (layout.kind == PixelLayout::Kind::kNone)
    CrtMessage("cannot draw the picture on this X screen (%s); the window stays blank", why);
}

// Allocated cells and nearest matches both go into layout.cells, so a colour costs at most one
// request and one search of the palette.
unsigned long X11Driver::CellFor(std::uint32_t rgb) {
  auto known = layout.cells.find(rgb);
  if (known != layout.cells.end()) return known->second;
  const Colormap colormap = DefaultColormap(dpy, screen);
  XColor want{};
  want.red = Expand((rgb >> 16) & 0xFF);
  want.green = Expand((rgb >> 8) & 0xFF);
  want.blue = Expand(rgb & 0xFF);
  want.flags = DoRed | DoGreen | DoBlue;
  // Once the colormap is full, asking again only costs round trips.
  if (!layout.allocationFailed) {
    XColor got = want;
    if (XAllocColor(dpy, colormap, &got)) return layout.cells[rgb] = got.pixel;
    layout.allocationFailed = true;
    const int n = DefaultVisual(dpy, screen)->map_entries;
    // Filled once, at the first refusal. Each entry needs its pixel number set beforehand, because
    // XQueryColors looks cells up by it.
    layout.palette.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int i = 0; i < n; ++i) layout.palette[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
    if (n > 0) XQueryColors(dpy, colormap, layout.palette.data(), n);
    CrtMessage("the X screen's colormap is full; colours it lacks are shown as the nearest it has");
  }
  // Black remains the answer when the visual reports no colormap entries and the palette is empty.
  unsigned long best = BlackPixel(dpy, screen);
  double bestDistance = std::numeric_limits<double>::max();
  for (const XColor& c : layout.palette) {
    // Doubles keep the sign of each difference and hold the squares: 65535 squared is already
    // about 4.29e9, and three of them are added.
    const double dr = double(c.red) - want.red, dg = double(c.green) - want.green, db = double(c.blue) - want.blue;
    const double d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = c.pixel;
    }
  }
  return layout.cells[rgb] = best;
}

// False means that no layout can draw here, and the image is then untouched. The image must have
// room for pels.cx * scale by pels.cy * scale pixels.
bool X11Driver::Convert(const Surface& pels, XImage* image, int scale) {
  if (layout.kind == PixelLayout::Kind::kUnknown) LearnLayout();
  const PixelLayout::Kind kind = layout.kind;
  if (kind == PixelLayout::Kind::kNone) return false;
  const int s = scale < 1 ? 1 : scale;
  for (int row = 0; row < pels.cy; ++row) {
    // The surface stores its bottom row first: with cy = 3, output row 0 reads source row 2.
    const std::uint32_t* src =
        &pels.pels[static_cast<std::size_t>(pels.cy - 1 - row) * pels.cx];  // X rows run top-down
    const int top = row * s;
    char* dst = image->data + static_cast<std::ptrdiff_t>(top) * image->bytes_per_line;
    if (kind == PixelLayout::Kind::kRgb32) {
      std::uint32_t* out = reinterpret_cast<std::uint32_t*>(dst);
      if (s == 1) {
        if (layout.swapBytes)
          for (int x = 0; x < pels.cx; ++x) out[x] = __builtin_bswap32(src[x] & 0xFFFFFF);
        else
          for (int x = 0; x < pels.cx; ++x) out[x] = src[x] & 0xFFFFFF;
      } else {
        // Source pixel x fills s neighbours from x * s: at scale 2, pixel 3 goes to columns 6 and
        // 7.
        for (int x = 0; x < pels.cx; ++x) {
          const std::uint32_t v = layout.swapBytes ? __builtin_bswap32(src[x] & 0xFFFFFF) : src[x] & 0xFFFFFF;
          for (int k = 0; k < s; ++k) out[x * s + k] = v;
        }
      }
    } else {
      // Inverting the first pixel guarantees a difference in the low 24 bits, so the first
      // comparison fails and `pixel` is computed before it is used.
      std::uint32_t lastRgb = ~src[0];
      unsigned long pixel = 0;
      for (int x = 0; x < pels.cx; ++x) {
        const std::uint32_t rgb = src[x] & 0xFFFFFF;
        if (rgb != lastRgb) {  // runs of one colour are the rule
          lastRgb = rgb;
          pixel = kind == PixelLayout::Kind::kMasks
                      ? layout.red[(rgb >> 16) & 0xFF] | layout.green[(rgb >> 8) & 0xFF] | layout.blue[rgb & 0xFF]
                      : CellFor(rgb);
        }
        // XPutPixel follows the image's own depth and byte order, so swapBytes plays no part on
        // this path.
        for (int k = 0; k < s; ++k) XPutPixel(image, x * s + k, top, pixel);
      }
    }
    // The other device rows of this picture row are the same bytes.
    for (int k = 1; k < s; ++k)
      std::memcpy(dst + static_cast<std::ptrdiff_t>(k) * image->bytes_per_line, dst,
                  static_cast<std::size_t>(image->bytes_per_line));
  }
  return true;
}

}  // namespace kalorvik::pm::x11
