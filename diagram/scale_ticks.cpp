// The tick enumeration: ticks start at the tick origin, every fifth is
// longer and labelled, every tenth longer still.
#include "scale_ticks.h"

#include "crt.h"

long long LastTickIndex(const ThermometerScale& scale) {
  return static_cast<long long>(scale.stepCount) + 10;
}

int ScaleTickAt(const ThermometerScale& scale, const DIAGRAMSETTINGS& settings, long long index, ScaleTick* tick) {
  double value = scale.tickOrigin + static_cast<double>(index) * scale.step;
  if (!(scale.bottom <= value && value <= scale.top)) return 0;

  tick->value = value;
  tick->row = ScaleRow(scale, value);
  tick->x1 = settings.scaleLeft + 8;
  tick->x2 = settings.scaleWidth + settings.scaleLeft - 8;
  if (index % 5 == 0) {
    tick->x1 -= 2;
    tick->x2 += 2;
  }
  if (index % 10 == 0) {
    tick->x1 -= 2;
    tick->x2 += 2;
  }
  tick->labelled = index % 5 == 0;
  tick->labelX = tick->x2 + 2;
  tick->labelY = tick->row;
  tick->label[0] = '\0';
  if (tick->labelled) CrtFormatFixed(tick->label, sizeof tick->label, value, 0);
  return 1;
}
