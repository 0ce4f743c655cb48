// Digits from a 3 × 5 font of our own, each font pixel a block of whole
// device pixels: crisp at 16 px, where a smooth font would blur.
#include "tray_picture.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kalorvik::tray {
namespace {

constexpr int kGlyphRows = 5;

struct Glyph {
  std::string_view text;  // the character, UTF-8
  int columns;
  std::array<std::string_view, kGlyphRows> rows;
};

// clang-format off
constexpr Glyph kGlyphs[] = {
    {"0", 3, {"###", "#.#", "#.#", "#.#", "###"}},
    {"1", 3, {".#.", "##.", ".#.", ".#.", "###"}},
    {"2", 3, {"###", "..#", "###", "#..", "###"}},
    {"3", 3, {"###", "..#", ".##", "..#", "###"}},
    {"4", 3, {"#.#", "#.#", "###", "..#", "..#"}},
    {"5", 3, {"###", "#..", "###", "..#", "###"}},
    {"6", 3, {"###", "#..", "###", "#.#", "###"}},
    {"7", 3, {"###", "..#", "..#", ".#.", ".#."}},
    {"8", 3, {"###", "#.#", "###", "#.#", "###"}},
    {"9", 3, {"###", "#.#", "###", "..#", "###"}},
    {"-", 3, {"...", "...", "###", "...", "..."}},
    {"\xE2\x80\x93", 5, {".....", ".....", "#####", ".....", "....."}},  // the dash: no sensor
};
// clang-format on

constexpr std::string_view kNoSensor = "\xE2\x80\x93";

// The thermometer picture's own colours: its background and scale, the
// passive and critical markers.
struct Colours {
  std::uint32_t background, digits;
};
constexpr Colours ColoursFor(Level level) {
  switch (level) {
    case Level::kPassive:
      return {0xFF20F020, 0xFF000000};
    case Level::kCritical:
      return {0xFFF04040, 0xFFFFFFFF};
    case Level::kNormal:
      break;
  }
  return {0xFFFFF0F0, 0xFF404030};
}

constexpr int kMaxSide = 1024;

// The glyphs of `text` in order; characters outside the font are left out.
std::vector<const Glyph*> GlyphsOf(std::string_view text) {
  if (text.empty()) text = kNoSensor;
  std::vector<const Glyph*> glyphs;
  while (!text.empty()) {
    const Glyph* found = nullptr;
    for (const Glyph& g : kGlyphs)
      if (text.starts_with(g.text)) found = &g;
    if (found) {
      glyphs.push_back(found);
      text.remove_prefix(found->text.size());
    } else {
      text.remove_prefix(1);
    }
  }
  return glyphs;
}

// Device pixels per font pixel across (sx) and down (sy); gaps between
// glyphs are half a font pixel or one device pixel, whichever is wider.
struct Scale {
  int sx = 0, sy = 0;
  int Gap() const { return (sx + 1) / 2; }
};

int TextWidth(const std::vector<const Glyph*>& glyphs, const Scale& s) {
  int width = 0;
  for (const Glyph* g : glyphs) width += g->columns * s.sx;
  if (!glyphs.empty()) width += static_cast<int>(glyphs.size() - 1) * s.Gap();
  return width;
}

// The tallest scale that fits the room, then the widest; a font pixel is
// square or one device pixel taller than wide. sx = 0 when none fits.
Scale ChooseScale(const std::vector<const Glyph*>& glyphs, int roomX, int roomY) {
  Scale best;
  for (int sy = 1; sy * kGlyphRows <= roomY; ++sy) {
    for (int sx = sy; sx >= sy - 1 && sx >= 1; --sx) {
      Scale s{sx, sy};
      if (TextWidth(glyphs, s) <= roomX) {
        best = s;
        break;
      }
    }
  }
  return best;
}

}  // namespace

std::vector<std::uint32_t> DrawTrayPicture(const TrayContent& content, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return {};
  // Without a temperature there is no level to show.
  const Colours colours = ColoursFor(content.text.empty() ? Level::kNormal : content.level);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                    colours.background);

  // A margin of background all round, so that a tray's rounding or border
  // never touches the digits.
  const int margin = std::max(1, std::min(width, height) / 16);
  const std::vector<const Glyph*> glyphs = GlyphsOf(content.text);
  const Scale s = ChooseScale(glyphs, width - 2 * margin, height - 2 * margin);
  if (s.sx == 0 || glyphs.empty()) return pixels;  // too small for the digits: they are never cut

  int x = (width - TextWidth(glyphs, s)) / 2;
  const int top = (height - kGlyphRows * s.sy) / 2;
  for (const Glyph* g : glyphs) {
    for (int row = 0; row < kGlyphRows; ++row) {
      for (int column = 0; column < g->columns; ++column) {
        if (g->rows[row][column] != '#') continue;
        for (int dy = 0; dy < s.sy; ++dy) {
          std::uint32_t* line = &pixels[static_cast<std::size_t>(top + row * s.sy + dy) * width];
          for (int dx = 0; dx < s.sx; ++dx) line[x + column * s.sx + dx] = colours.digits;
        }
      }
    }
    x += g->columns * s.sx + s.Gap();
  }
  return pixels;
}

}  // namespace kalorvik::tray
