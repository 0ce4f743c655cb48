// Runs the sensor from its state at load and captures what it prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "thermal_sensor.h"
#include "thermal_sensor_state.h"

struct SensorCall {
  std::string report;
  ThermalReadings readings;
  double period;
};

class SensorTest : public ::testing::Test {
 protected:
  SensorTest() { SensorState = ThermalSensorState{}; }
  ~SensorTest() override { SensorState = ThermalSensorState{}; }

  // The caller's record starts out holding junk: every field must be overwritten.
  static SensorCall Read() {
    SensorCall call{"", {-99.0, -99.0, -99.0, -99.0}, -99.0};
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    ReadThermalZones(&call.readings, &call.period);
    std::fflush(stdout);
    call.report = ::testing::internal::GetCapturedStdout();
    return call;
  }
};

inline void ExpectReadings(const SensorCall& call, double current, double critical, double passive, double active) {
  EXPECT_DOUBLE_EQ(call.readings.current, current);
  EXPECT_DOUBLE_EQ(call.readings.critical, critical);
  EXPECT_DOUBLE_EQ(call.readings.passive, passive);
  EXPECT_DOUBLE_EQ(call.readings.active, active);
}
