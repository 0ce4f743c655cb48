// DrawThermometer: background, frame, scale, tube, bulb, mercury column and
// the trip-point markers, painted in that order with libgd, then delivered.
#include "thermometer_drawing.h"

#include <cmath>

#include <gd.h>
#include <gdfonts.h>

#include "diagram_settings.h"
#include "label_drawing.h"
#include "picture_delivery.h"
#include "scale_ticks.h"
#include "thermometer_scale.h"

namespace {

// The picture being drawn, for the length of one call.
gdImagePtr workingImage = nullptr;

// Blending only where the colour has alpha: over an opaque colour libgd's
// blend gives the colour itself, so switching it off changes no pixel and
// spares a blend per pixel painted.
int Paint(int color) {
  gdImageAlphaBlending(workingImage, gdTrueColorGetAlpha(color) != gdAlphaOpaque);
  return color;
}

// Rows far off the picture are pulled in to just beyond its edge: libgd
// clips them the same, and a marker's corners cannot overflow.
int DrawingRow(int row, int height) {
  if (row < -8) return -8;
  if (row > height + 8) return height + 8;
  return row;
}

void DrawMarker(const ThermometerScale& scale, double t, int color) {
  if (!(scale.bottom <= t && t <= scale.top)) return;  // NaN too
  const int left = DiagramSettings.scaleLeft;
  const int r = DrawingRow(ScaleRow(scale, t), DiagramSettings.height);
  gdPoint corners[3] = {{left, r - 3}, {left + 6, r}, {left, r + 3}};
  gdImageFilledPolygon(workingImage, corners, 3, Paint(color));
}

}  // namespace

int DrawThermometer(unsigned char* pixels, int areaWidth, int areaHeight, double current, double critical,
                    double passive) {
  const DIAGRAMSETTINGS& settings = DiagramSettings;
  const int PW = settings.width;
  const int PH = settings.height;
  const int cx = settings.scaleWidth / 2 + settings.scaleLeft;

  workingImage = gdImageCreateTrueColor(PW, PH);
  if (workingImage == nullptr) return 0;
  gdFontPtr font = gdFontGetSmall();
  int colors[diagramColorCount];
  for (int i = 0; i < diagramColorCount; ++i) {
    DRAWCOLOR c = DiagramColor(settings, i);
    colors[i] = c.alpha == 0 ? gdImageColorAllocate(workingImage, c.red, c.green, c.blue)
                             : gdImageColorAllocateAlpha(workingImage, c.red, c.green, c.blue, c.alpha);
  }

  const ThermometerScale scale = ComputeScale(current);

  gdImageFilledRectangle(workingImage, 0, 0, PW - 1, PH - 1, Paint(colors[backgroundColorIndex]));
  gdImageRectangle(workingImage, 0, 0, PW - 1, PH - 1, Paint(colors[borderColorIndex]));

  ScaleTick tick;
  const long long lastTick = LastTickIndex(scale);
  for (long long i = 0; i <= lastTick; ++i) {
    if (!ScaleTickAt(scale, settings, i, &tick)) continue;
    const int row = DrawingRow(tick.row, PH);
    gdImageLine(workingImage, tick.x1, row, tick.x2, row, Paint(colors[scaleColorIndex]));
    if (tick.labelled) {
      // Centred on its tick as the window shows it.
      DrawUprightLabel(workingImage, font, tick.labelX, DrawingRow(tick.labelY, PH) - font->h / 2, tick.label,
                       Paint(colors[scaleColorIndex]));
    }
  }

  gdImageRectangle(workingImage, cx - 2, 4, cx + 2, PH - 2, Paint(colors[tubeColorIndex]));
  gdImageFilledRectangle(workingImage, cx - 1, 6, cx + 1, PH - 4, Paint(colors[tubeFillColorIndex]));
  gdImageArc(workingImage, cx - 1, 5, 8, 8, 120, 330, Paint(colors[shadeColorIndex]));
  gdImageFilledEllipse(workingImage, cx, 6, 7, 7, Paint(colors[mercuryColorIndex]));
  gdImageArc(workingImage, cx, 6, 8, 8, 0, 360, Paint(colors[tubeColorIndex]));
  gdImageLine(workingImage, cx - 3, 8, cx - 3, PH - 4, Paint(colors[shadeColorIndex]));
  if (!std::isnan(current)) {
    gdImageFilledRectangle(workingImage, cx - 1, 6, cx + 1, DrawingRow(ScaleRow(scale, current), PH),
                           Paint(colors[mercuryColorIndex]));
  }
  DrawMarker(scale, passive, colors[passiveMarkColorIndex]);
  DrawMarker(scale, critical, colors[criticalMarkColorIndex]);

  if (pixels != nullptr) {
    DeliverToBuffer(workingImage, pixels, areaWidth, areaHeight);
  } else {
    DeliverToFile(workingImage, settings.fileName);
  }

  gdImageDestroy(workingImage);
  workingImage = nullptr;
  return 0;
}
