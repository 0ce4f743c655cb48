// The thermometer's scale: the range shown for a current temperature, the
// tick step and the row of any temperature.
#pragma once

struct ThermometerScale {
  double top;              // upper end, degrees Celsius
  double bottom;           // lower end, degrees Celsius
  double step;             // difference between neighbouring ticks
  double pixelsPerDegree;  // pixel rows per degree
  double tickOrigin;       // value of tick 0, a whole multiple of ten steps
  int stepCount;           // whole steps in the range
};

// The scale for `current` with the built-in settings' height and top.
ThermometerScale ComputeScale(double current);

// The same for a picture `height` rows high whose scale ends at `scaleTop`
// at the most.
ThermometerScale ComputeScaleForHeight(double current, int height, double scaleTop);

// The row of temperature `t` on `scale`; the bottom of the scale is row 10.
int ScaleRow(const ThermometerScale& scale, double t);
