// The thermal zone sensor: the program's only source of temperatures.
#pragma once

#include "thermal_readings.h"

// Discovers the ACPI thermal zones on the first call (printing their report,
// and again on each call while the walk fails), then re-reads the four
// temperatures on the zones that supplied them. Always overwrites all four
// readings and the sampling period (seconds, 0.0 when none is advertised).
void ReadThermalZones(ThermalReadings* readings, double* period);

// True once discovery has completed without any zone supplying a current
// temperature (_TMP), or while the walk says there is no zone yet: the
// readings' zeros are then no measurement at all. False while discovery is
// still pending after a walk that failed otherwise.
bool ThermalSensorMissing();
