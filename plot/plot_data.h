// What the picture needs of the log, gathered in one pass with memory that
// does not grow with the log: per output column and series the lowest and
// highest value, and the first line that joins it to an earlier column.
// Consecutive lines are joined only when their times go forward by at most
// 3 s; a longer gap or a time that goes back (a clock set back, two
// programs writing one log) breaks the line there.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "log_line.h"

namespace kalorvik {

// The columns of the plot area, one bucket each.
constexpr int kPlotColumns = 720;
// The longest step between two lines that is still drawn as a line.
constexpr std::int64_t kLongestStep = 3;

enum PlotSeries { kSeriesCurrent, kSeriesCritical, kSeriesPassive, kSeriesActive, kSeriesCount };

// The times drawn: [start, end), seconds since the epoch.
struct PlotSpan {
  std::int64_t start, end;
};

struct PlotBucket {
  bool any = false;
  bool joined = false;  // a line comes in from joinColumn
  short joinColumn = 0;
  double low = 0, high = 0;
  double joinFrom = 0, joinTo = 0;  // the values at either end of that line
};

class PlotData {
 public:
  explicit PlotData(PlotSpan span) : span_(span) {}

  // One whole line at `time`, in the log's order.
  void Add(std::int64_t time, const LogLine& line) {
    const bool step = previous_ != kNoTime && time >= previous_ && time - previous_ <= kLongestStep;
    previous_ = time;
    if (time < span_.start || time >= span_.end) {
      for (Last& l : last_) l.valid = false;
      return;
    }
    const int column = static_cast<int>((time - span_.start) * kPlotColumns / (span_.end - span_.start));
    ++inSpan_;
    Put(kSeriesCurrent, column, line.current, step);
    // A trip point of 0.0 is one no zone offers: no line there.
    Put(kSeriesCritical, column, line.critical, step && line.critical != 0.0);
    Put(kSeriesPassive, column, line.passive, step && line.passive != 0.0);
    Put(kSeriesActive, column, line.active, step && line.active != 0.0);
  }

  const PlotSpan& Span() const { return span_; }
  const PlotBucket& Bucket(int series, int column) const { return buckets_[series][column]; }
  std::uint64_t LinesInSpan() const { return inSpan_; }
  // The lowest and highest value drawn; only when LinesInSpan() > 0.
  double Lowest() const { return lowest_; }
  double Highest() const { return highest_; }

 private:
  static constexpr std::int64_t kNoTime = INT64_MIN;
  struct Last {
    bool valid = false;
    int column = 0;
    double value = 0;
  };

  void Put(int series, int column, double value, bool step) {
    Last& last = last_[series];
    if (series != kSeriesCurrent && value == 0.0) {
      last.valid = false;
      return;
    }
    if (value < lowest_) lowest_ = value;
    if (value > highest_) highest_ = value;
    PlotBucket& b = buckets_[series][column];
    if (!b.any) {
      b.any = true;
      b.low = b.high = value;
    } else if (value < b.low) {
      b.low = value;
    } else if (value > b.high) {
      b.high = value;
    }
    if (step && last.valid && last.column != column && !b.joined) {
      b.joined = true;
      b.joinColumn = static_cast<short>(last.column);
      b.joinFrom = last.value;
      b.joinTo = value;
    }
    last = {true, column, value};
  }

  PlotSpan span_;
  std::int64_t previous_ = kNoTime;
  std::uint64_t inSpan_ = 0;
  double lowest_ = std::numeric_limits<double>::infinity(), highest_ = -std::numeric_limits<double>::infinity();
  std::array<Last, kSeriesCount> last_{};
  std::array<std::array<PlotBucket, kPlotColumns>, kSeriesCount> buckets_{};
};

}  // namespace kalorvik
