// The ticks of a scale: value, row, line ends and, for every fifth, the
// label text and where it goes.
#pragma once

#include "diagram_settings.h"
#include "thermometer_scale.h"

struct ScaleTick {
  double value;  // tickOrigin + index × step
  int row;       // ScaleRow of the value
  int x1;        // line from (x1, row) to (x2, row)
  int x2;
  int labelled;  // 1 for every fifth tick
  int labelX;    // the label's corner: column x2 + 2 and the tick's row
  int labelY;
  char label[80];  // the value with no decimals; empty when not labelled
};

// The highest tick index to try: ten steps beyond the step count; below 0
// when there are no ticks at all.
long long LastTickIndex(const ThermometerScale& scale);

// Fills `tick` for tick number `index` and returns 1, or returns 0 when that
// tick's value lies outside the scale.
int ScaleTickAt(const ThermometerScale& scale, const DIAGRAMSETTINGS& settings, long long index, ScaleTick* tick);
