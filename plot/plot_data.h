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

// One unbroken run of a series through a column: its lowest and highest
// value, and the line that joins it to the column it came from.
struct PlotRange {
  std::uint64_t run = 0;  // which run of the series
  double low = 0, high = 0;
  bool joined = false;  // a line comes in from joinColumn
  bool leaves = false;  // the run goes on in a later column
  short joinColumn = 0;
  int count = 0;                    // the lines in it
  double sum = 0;                   // their values, each times kSumScale
  double joinFrom = 0, joinTo = 0;  // the values at either end of that line
};

// Values are summed scaled down by 2^64, exactly (a power of two), so that
// no sum of the widest values a line can hold overflows.
constexpr double kSumScale = 0x1p-64;
inline double MeanOf(double sum, std::uint64_t count) {
  return sum / static_cast<double>(count) / kSumScale;
}

// Where runs overlap (a clock set back) a column keeps them apart, up to a
// few; more are merged into the last.
constexpr int kRangesPerColumn = 3;
struct PlotBucket {
  int count = 0;
  std::array<PlotRange, kRangesPerColumn> ranges{};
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
    if (time < earliest_) earliest_ = time;
    if (time > latest_) latest_ = time;
    if (line.current < currentLowest_) currentLowest_ = line.current;
    if (line.current > currentHighest_) currentHighest_ = line.current;
    currentSum_ += line.current * kSumScale;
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
  // The first and last time drawn, and the current temperature over the
  // span; only when LinesInSpan() > 0.
  std::int64_t Earliest() const { return earliest_; }
  std::int64_t Latest() const { return latest_; }
  double CurrentLowest() const { return currentLowest_; }
  double CurrentHighest() const { return currentHighest_; }
  double CurrentMean() const { return MeanOf(currentSum_, inSpan_); }

 private:
  static constexpr std::int64_t kNoTime = INT64_MIN;
  struct Last {
    bool valid = false;
    int column = 0;
    int range = 0;  // its index in the column's bucket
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
    const bool joins = step && last.valid;
    if (!joins) ++run_[series];
    PlotBucket& b = buckets_[series][column];
    PlotRange* r = nullptr;
    for (int i = 0; i < b.count; ++i)
      if (b.ranges[i].run == run_[series]) r = &b.ranges[i];
    if (r == nullptr && b.count < kRangesPerColumn) {
      r = &b.ranges[b.count++];
      r->run = run_[series];
      r->low = r->high = value;
    } else if (r == nullptr) {
      r = &b.ranges[kRangesPerColumn - 1];
      r->run = run_[series];
    }
    if (value < r->low) r->low = value;
    if (value > r->high) r->high = value;
    ++r->count;
    r->sum += value * kSumScale;
    if (joins && last.column != column) {
      buckets_[series][last.column].ranges[last.range].leaves = true;
      if (!r->joined) {
        r->joined = true;
        r->joinColumn = static_cast<short>(last.column);
        r->joinFrom = last.value;
        r->joinTo = value;
      }
    }
    last = {true, column, static_cast<int>(r - b.ranges.data()), value};
  }

  PlotSpan span_;
  std::int64_t previous_ = kNoTime;
  std::uint64_t inSpan_ = 0;
  double lowest_ = std::numeric_limits<double>::infinity(), highest_ = -std::numeric_limits<double>::infinity();
  std::int64_t earliest_ = INT64_MAX, latest_ = INT64_MIN;
  double currentLowest_ = std::numeric_limits<double>::infinity();
  double currentHighest_ = -std::numeric_limits<double>::infinity();
  double currentSum_ = 0;
  std::array<Last, kSeriesCount> last_{};
  std::array<std::uint64_t, kSeriesCount> run_{};
  std::array<std::array<PlotBucket, kPlotColumns>, kSeriesCount> buckets_{};
};

}  // namespace kalorvik
