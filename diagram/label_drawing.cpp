// Mirrored glyphs from libgd's built-in font bitmaps.
#include "label_drawing.h"

// Glyph row 0 lands on the highest image row: with height 13 and y = 40, on row 52, and glyph row
// 12 on 40. Characters the font lacks paint nothing but still advance x.
void DrawUprightLabel(gdImagePtr image, gdFontPtr font, int x, int y, const char* text, int color) {
  const int cell = font->w * font->h;
  for (const char* c = text; *c != '\0'; ++c, x += font->w) {
    int code = static_cast<unsigned char>(*c);
    if (code < font->offset || code >= font->offset + font->nchars) continue;
    const char* glyph = font->data + static_cast<long>(code - font->offset) * cell;
    for (int fy = 0; fy < font->h; ++fy) {
      for (int fx = 0; fx < font->w; ++fx) {
        if (glyph[fy * font->w + fx]) gdImageSetPixel(image, x + fx, y + font->h - 1 - fy, color);
      }
    }
  }
}
