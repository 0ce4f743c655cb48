/*
 * Checks the temperature scale, from the choice of range and step to the ticks and pixel rows that
 * follow from it. The tables turn a temperature into a scale, then read it back through TicksOf
 * and ScaleRow; expected rows grow with temperature from row 10 at the bottom of the range.
 * Further tests pin the step at its boundaries and feed in huge, infinite and NaN temperatures.
 */
#include "scale_ticks.h"
#include "thermometer_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The built-in height goes through ComputeScale, so those cases cover the call that takes only a
// temperature; other heights keep the built-in top.
ThermometerScale ScaleFor(double current, int height) {
  if (height == DiagramSettings.height) return ComputeScale(current);
  return ComputeScaleForHeight(current, height, DiagramSettings.scaleTop);
}

std::vector<ScaleTick> TicksOf(const ThermometerScale& scale) {
  std::vector<ScaleTick> ticks;
  ScaleTick tick;
  for (long long i = 0; i <= LastTickIndex(scale); ++i) {
    // Indices count steps from tickOrigin, which may lie below the range: for 85 the origin is 70
    // and the bottom 75, so indices 0 to 4 yield no tick and are skipped without ending the loop.
    if (ScaleTickAt(scale, DiagramSettings, i, &tick)) ticks.push_back(tick);
  }
  return ticks;
}

TEST(ComputeScale, ChoosesRangeStepAndTicks) {
  struct Case {
    double current;
    int height;
    double top, bottom, step;
    int rowsPerStep;
    double tickOrigin;
    // Steps across the whole range, which need not match the ticks: for 3 the range -5 to 10 has
    // 15 steps, but ticks start at the origin 0, leaving 11.
    int stepCount;
    double firstTick;  // ticks run from here by `step`, rows by rowsPerStep
    int tickCount;
    int firstRow;
    std::vector<std::string> labels;
    // Length goes by the count of steps from tickOrigin, not by the temperature: at step 0.5 from
    // 90 the tenth step is 95, while at step 10 from 0 the ticks 30 and 40 are only the third and
    // fourth, so they stay short and unlabelled.
    std::vector<double> tenths;  // the longest ticks
  };
  const Case cases[] = {
      {39.5, 100, 45, 25, 1, 4, 20, 20, 25, 21, 10, {"25", "30", "35", "40", "45"}, {30, 40}},
      {0, 100, 10, -10, 1, 4, -10, 20, -10, 21, 10, {"-10", "-5", "0", "5", "10"}, {-10, 0, 10}},
      {84.9, 100, 90, 70, 1, 4, 70, 20, 70, 21, 10, {"70", "75", "80", "85", "90"}, {70, 80, 90}},
      {85, 100, 100, 75, 1, 3, 70, 25, 75, 26, 10, {"75", "80", "85", "90", "95", "100"}, {80, 90, 100}},
      {95, 100, 100, 85, 1, 5, 80, 15, 85, 16, 10, {"85", "90", "95", "100"}, {90, 100}},
      {104, 100, 100, 90, 0.5, 4, 90, 20, 90, 21, 10, {"90", "93", "95", "98", "100"}, {90, 95, 100}},
      {3, 100, 10, -5, 1, 5, 0, 15, 0, 11, 35, {"0", "5", "10"}, {0, 10}},
      {-3, 100, 5, -10, 1, 5, -10, 15, -10, 16, 10, {"-10", "-5", "0", "5"}, {-10, 0}},
      {39.5, 50, 45, 25, 4, 7, 0, 5, 28, 5, 15, {"40"}, {40}},
      {39.5, 30, 45, 25, 10, 8, 0, 2, 30, 2, 14, {}, {}},
      {39.5, 18, 45, 25, 20, 5, 0, 1, 40, 1, 14, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "current " << c.current << ", height " << c.height);
    ThermometerScale scale = ScaleFor(c.current, c.height);
    EXPECT_EQ(scale.top, c.top);
    EXPECT_EQ(scale.bottom, c.bottom);
    EXPECT_DOUBLE_EQ(scale.step, c.step);
    EXPECT_DOUBLE_EQ(scale.pixelsPerDegree, c.rowsPerStep / c.step);
    EXPECT_DOUBLE_EQ(scale.tickOrigin, c.tickOrigin);
    EXPECT_EQ(scale.stepCount, c.stepCount);

    std::vector<ScaleTick> ticks = TicksOf(scale);
    ASSERT_EQ(ticks.size(), static_cast<std::size_t>(c.tickCount));
    std::vector<std::string> labels;
    std::vector<double> tenths;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      const ScaleTick& t = ticks[k];
      SCOPED_TRACE(::testing::Message() << "tick " << t.value);
      EXPECT_DOUBLE_EQ(t.value, c.firstTick + k * c.step);
      // Rows are rounded from the exact position: at height 50, 7 rows per 4 degrees put 28 at 10
      // + 3 * 1.75 = 15.25, row 15.
      EXPECT_EQ(t.row, c.firstRow + static_cast<int>(k) * c.rowsPerStep);
      EXPECT_EQ(t.labelY, t.row);
      if (t.x1 == 5) {
        tenths.push_back(t.value);
        EXPECT_EQ(t.x2, 27);
        EXPECT_EQ(t.labelX, 29);
      } else if (t.x1 == 7) {
        EXPECT_EQ(t.x2, 25);
        EXPECT_EQ(t.labelX, 27);
      } else {
        // All three lengths are centred on column 16, and a label starts two columns past its
        // tick's end.
        EXPECT_EQ(t.x1, 9);
        EXPECT_EQ(t.x2, 23);
      }
      EXPECT_EQ(t.labelled, t.x1 != 9);
      if (t.labelled) labels.push_back(t.label);
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(tenths, c.tenths);
  }
}

TEST(ScaleRow, PlacesTemperaturesOnTheScale) {
  struct Case {
    double current, t;
    int row;
  };
  // For 39.5 the bottom is 25 at 4 rows per degree, so 39.5 lands on 10 + 14.5 * 4 = 68. A
  // temperature above the top is not clamped: 104 gives row 122.
  const Case cases[] = {
      {39.5, 39.5, 68}, {39.5, 32, 38}, {39.5, 30, 30},  {39.5, 25, 10},
      {39.5, 45, 90},   {0, 0, 50},     {104, 104, 122}, {85, 100, 85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.t << " on the scale for " << c.current);
    EXPECT_EQ(ScaleRow(ComputeScale(c.current), c.t), c.row);
  }
}

// A range of exactly `ratio` degrees over one tick interval puts the raw
// step's ratio on the boundary; the larger multiplier wins.
TEST(ComputeScale, TakesTheLargerMultiplierOnABoundary) {
  struct Case {
    double ratio, step;
  };
  const Case cases[] = {
      {1.59, 1}, {1.6, 2}, {2.49, 2}, {2.5, 4}, {4.19, 4}, {4.2, 5}, {6.49, 5}, {6.5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio);
    ThermometerScale scale = ComputeScaleForHeight(10, 18, c.ratio);
    // Compared exactly, because a range off by a rounding error could fall on the other side of
    // the boundary under test.
    ASSERT_EQ(scale.top - scale.bottom, c.ratio);
    EXPECT_EQ(scale.step, c.step);
  }
}

TEST(ComputeScale, GivesAUsableScaleForAnyTemperature) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {
      110,
      1000,
      1e300,
      inf,
      -1e300,
      -inf,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
      4294967295 / 10.0 - 273.2,   // the largest unsigned tenths-of-kelvin word
      -2147483648 / 10.0 - 273.2,  // the most negative signed one
  };
  for (double current : values) {
    SCOPED_TRACE(::testing::Message() << "current " << current);
    ThermometerScale scale = ComputeScale(current);
    // Stops the case before a non-finite range reaches the tick loop.
    ASSERT_TRUE(std::isfinite(scale.bottom) && std::isfinite(scale.top));
    EXPECT_LT(scale.bottom, scale.top);
    EXPECT_GT(scale.step, 0);
    EXPECT_GT(scale.pixelsPerDegree, 0);
    EXPECT_GE(ScaleRow(scale, scale.bottom), 10);
    EXPECT_LE(ScaleRow(scale, scale.top), DiagramSettings.height - 3);
    EXPECT_FALSE(TicksOf(scale).empty());
  }
  // Past the top, the scale holds its top five degrees.
  ThermometerScale held = ComputeScale(110);
  EXPECT_EQ(held.top, 100);
  EXPECT_EQ(held.bottom, 95);
  // Not knowing the temperature shows the whole range up to the top.
  ThermometerScale unknown = ComputeScale(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(unknown.bottom, 0);
  EXPECT_EQ(unknown.top, 100);
}

}  // namespace
