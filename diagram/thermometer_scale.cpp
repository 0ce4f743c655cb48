// ComputeScale and ScaleRow: a readable scale reaching about ten degrees
// either side of the current temperature, steps of 1, 2, 4, 5 or 10 times a
// power of ten, a whole number of rows per step.
#include "thermometer_scale.h"

#include <cmath>

#include "diagram_settings.h"
#include "integer_part.h"

namespace {

// Far beyond any sensor, yet small enough that every whole-number step below
// stays inside 32 bits; wilder readings are drawn as this.
constexpr double kFarthestTemperature = 1e9;

double StepMultiplier(double ratio) {
  if (ratio < 1.6) return 1;
  if (ratio < 2.5) return 2;
  if (ratio < 4.2) return 4;
  if (ratio < 6.5) return 5;
  return 10;  // also NaN
}

}  // namespace

ThermometerScale ComputeScaleForHeight(double current, int height, double scaleTop) {
  if (current > kFarthestTemperature) current = kFarthestTemperature;
  if (current < -kFarthestTemperature) current = -kFarthestTemperature;

  ThermometerScale scale{};
  scale.top = scaleTop;
  if (scaleTop > current + 15) scale.top = 5.0 * IntegerPart((current + 10) / 5);
  // An unknown temperature (NaN) shows the range from 0 up to the top.
  scale.bottom = 5.0 * IntegerPart((current - 10) / 5);
  // Once the current temperature is ten degrees past the top the range
  // would be empty: hold the narrowest range, the top five degrees, and let
  // the column run off the picture.
  if (!(scale.bottom < scale.top)) scale.bottom = scale.top - 5;

  double range = scale.top - scale.bottom;
  int usable = height - 13;
  int tickCount = usable / 5;
  if (tickCount < 1) tickCount = 1;

  double rawStep = range / tickCount;
  if (rawStep == 0) rawStep = 1.0;
  double logStep = std::log10(rawStep);
  int exponent = IntegerPart(logStep);
  if (logStep < 0) exponent -= 1;
  double power = std::pow(10.0, exponent);
  scale.step = StepMultiplier(rawStep / power) * power;

  int rowsPerStep = IntegerPart(usable / (range / scale.step));
  scale.pixelsPerDegree = rowsPerStep / scale.step;
  scale.tickOrigin = 10 * scale.step * IntegerPart(scale.bottom / (10 * scale.step));
  scale.stepCount = IntegerPart(range / scale.step);
  return scale;
}

ThermometerScale ComputeScale(double current) {
  return ComputeScaleForHeight(current, DiagramSettings.height, DiagramSettings.scaleTop);
}

int ScaleRow(const ThermometerScale& scale, double t) {
  return IntegerPart((t - scale.bottom) * scale.pixelsPerDegree + 10 + 0.5);
}
