// The picture's title, two lines beside the legend: the log's name and the
// current temperature's lowest, mean and highest value over the span drawn,
// then that span with the time zone its stamps were read in. The text is in
// the bytes of libgd's bitmap fonts (ISO 8859-2) and cut to a width.
#pragma once

#include <string>

#include "plot_data.h"

namespace kalorvik {

// In a title, the mark of text left out; the fonts have no glyph there, so
// it is drawn as an ellipsis.
constexpr char kTitleEllipsis = '\x85';

struct PlotTitle {
  std::string name;  // "kalor.log   current: min 40, mean 50, max 88 °C"
  std::string span;  // "23.12.2026 00:00:00 - 23:59:59 CET"
};

// Each line at most `width` characters. Only when data.LinesInSpan() > 0.
PlotTitle MakeTitle(const PlotData& data, const std::string& logName, int width);

// Outside text in the fonts' bytes: what ISO 8859-2 has as it is, every
// other character, control and byte that is not UTF-8 as '?'.
std::string FontText(const std::string& text);

}  // namespace kalorvik
