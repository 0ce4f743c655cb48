// The four temperatures the sensor hands out on every tick, in degrees
// Celsius; 0.0 for a value that no thermal zone supplies.
#pragma once

struct ThermalReadings {
  double current;   // _TMP
  double critical;  // _CRT
  double passive;   // _PSV
  double active;    // _AC0
};
