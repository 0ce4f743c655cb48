// The sensor's module record. Only the sensor touches it; tests reset it with
// `SensorState = ThermalSensorState{};` to get the state at load.
#pragma once

#include <acpi_library.h>

#include "thermal_readings.h"

constexpr ULONG kResultAreaSize = 320;

struct ThermalSensorState {
  bool discoveryPending = true;
  bool noZoneYet = false;  // the last walk found no zone, and may find one later
  ThermalReadings lastReadings = {0.0, 0.0, 0.0, 0.0};
  double period = 0.0;  // seconds, from _TSP
  HACPI currentZone = HACPI_NONE;
  HACPI criticalZone = HACPI_NONE;
  HACPI passiveZone = HACPI_NONE;
  HACPI activeZone = HACPI_NONE;
  alignas(8) unsigned char resultArea[kResultAreaSize] = {};
};

extern ThermalSensorState SensorState;
