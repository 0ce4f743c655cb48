// The picture of the gathered log: 800 x 300 pixels, the plot area at a
// fixed place so that the rows and columns of its lines can be computed
// (the manual page gives the same numbers), and written as a PNG that is
// either whole or not there.
#pragma once

#include <string>

#include "plot_data.h"

namespace kalorvik {

constexpr int kPictureWidth = 800, kPictureHeight = 300;
// The plot area: columns 60 to 779, rows 20 to 260, counted from the top
// left; the frame lies just outside it.
constexpr int kAreaLeft = 60, kAreaTop = 20, kAreaRows = 241;
static_assert(kAreaLeft + kPlotColumns + 20 == kPictureWidth);
// The temperature axis keeps this many rows free at the area's top and
// bottom, so that no trip line or extreme reading lies against the frame.
constexpr int kValueMargin = 8;

// Colours, 0xRRGGBB.
constexpr int kCurrentColor = 0x2040C0, kCriticalColor = 0xF04040, kPassiveColor = 0x20C020, kActiveColor = 0xE09000;
// The current temperature's mean per column, over its band.
constexpr int kCurrentMeanColor = 0x102060;

// The y axis: the lowest value rounded down to a multiple of 10, the highest
// rounded up (10 more when they meet).
struct PlotScale {
  double low, high;
};
PlotScale ScaleOf(double lowest, double highest);
// The row of `value`: 252 - floor((value - low) * 224 / (high - low) + 0.5),
// `low` on row 252 and `high` on row 28.
int RowOf(double value, const PlotScale& scale);

// Draws the picture, titled with `logName`, and writes it to `path` through a temporary file in the
// same directory, renamed over it when whole (over a symbolic link's target);
// false with *error otherwise, and nothing left behind. A path that is there
// and not a regular file, or a link whose target cannot be reached, is
// refused before anything is written.
bool WritePlot(const PlotData& data, const std::string& logName, const std::string& path, std::string* error);

}  // namespace kalorvik
