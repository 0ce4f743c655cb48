// Text for a picture that is shown bottom-up.
#pragma once

#include <gd.h>

// Draws `text` in `font` with its glyphs mirrored top to bottom, so that it
// reads upright where image row 0 is shown at the bottom. The text's cell
// spans columns x on and rows y to y + font->h - 1; the glyphs' tops lie at
// the high-row end.
void DrawUprightLabel(gdImagePtr image, gdFontPtr font, int x, int y, const char* text, int color);
