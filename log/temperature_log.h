// One time-stamped line of the four temperatures per refresh, appended to
// "kalor.log" in the current directory, and the hand-off of the readings to
// the thermometer drawing.
#pragma once

#include "base_types.h"
#include "thermal_readings.h"

// Appends the line (silently skipped when the log cannot be written), then
// draws the thermometer for width x height into the image buffer. Always 0.
int LogAndDrawReadings(LONG width, LONG height, const ThermalReadings* readings);
