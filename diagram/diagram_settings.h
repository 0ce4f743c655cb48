// The diagram module's built-in settings and the rule that turns a colour
// setting into a drawing colour.
#pragma once

struct DIAGRAMSETTINGS {
  int width;            // picture width in pixels
  int height;           // picture height in pixel rows, at least 18
  int scaleWidth;       // width of the thermometer area (ticks, tube, bulb)
  int scaleLeft;        // left edge of that area; also the markers' flat side
  int backgroundColor;  // colours: 0xRRGGBB, or -1 for the built-in default
  int borderColor;
  int scaleColor;
  int tubeColor;
  int shadeColor;
  int mercuryColor;
  int tubeFillColor;
  int passiveMarkColor;
  int criticalMarkColor;
  double scaleBottom;    // not consulted: the bottom follows the current temperature
  double scaleTop;       // the highest value the top of the scale takes
  const char* fileName;  // receives the picture when there is no pixel buffer
};

extern const DIAGRAMSETTINGS DiagramSettings;

// The nine colour fields, in the order of the record.
enum DiagramColorIndex {
  backgroundColorIndex,
  borderColorIndex,
  scaleColorIndex,
  tubeColorIndex,
  shadeColorIndex,
  mercuryColorIndex,
  tubeFillColorIndex,
  passiveMarkColorIndex,
  criticalMarkColorIndex,
  diagramColorCount
};

// A colour as the graphics library is asked for it; alpha 0 is opaque,
// 127 fully transparent.
struct DRAWCOLOR {
  int red;
  int green;
  int blue;
  int alpha;
};

// The drawing colour of one colour field of `settings`.
DRAWCOLOR DiagramColor(const DIAGRAMSETTINGS& settings, int index);
