// Drawing the plot with libgd's own bitmap font and plain lines (no
// antialiasing, so a line's pixels are exactly its colour), and writing it.
#include "plot_picture.h"

#include <fcntl.h>
#include <gd.h>
#include <gdfonts.h>
#include <gdfontt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "plot_title.h"

namespace kalorvik {
namespace {

constexpr int kBackground = 0xFFFFFF, kFrame = 0x000000, kGrid = 0xE4E4E4, kText = 0x303030;
constexpr int kAreaRight = kAreaLeft + kPlotColumns - 1, kAreaBottom = kAreaTop + kAreaRows - 1;
// The rows the temperature axis spans, low to high.
constexpr int kValueBottom = kAreaBottom - kValueMargin, kValueRows = kAreaRows - 2 * kValueMargin;
// At most this many labels on an axis.
constexpr int kMostTimeTicks = 8, kMostValueTicks = 8;
// The title's lines' top rows, and the room kept between it and the legend.
constexpr int kTitleNameRow = 1, kTitleSpanRow = 10, kTitleGap = 12;

// Lets unique_ptr free the image with libgd's own function on each way out.
struct ImageDeleter {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

// Takes 0xRRGGBB. In a true-colour image this call just packs the value and uses up no palette
// entry, so the drawing functions may ask for the same colour again.
int Color(gdImagePtr image, int rgb) {
  return gdImageColorAllocate(image, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Text at (x, y), its top; centred on x when `centre`, else ending at x.
void Text(gdImagePtr image, int x, int y, const char* text, int color, bool centre) {
  gdFontPtr font = gdFontGetSmall();
  // The font has a fixed width, so the length is enough: with glyphs 6 pixels wide "12:00" takes
  // 30, and centred on x it starts at x - 15. The two tests below then push a label near an edge
  // back into the picture.
  const int width = static_cast<int>(std::strlen(text)) * font->w;
  x = centre ? x - width / 2 : x - width;
  if (x < 0) x = 0;
  if (x + width > kPictureWidth) x = kPictureWidth - width;
  gdImageString(image, font, x, y, reinterpret_cast<unsigned char*>(const_cast<char*>(text)), color);
}

std::tm Local(std::int64_t t) {
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&time, &tm);
  return tm;
}

// Where on the time axis ticks go: every `seconds` of local time, or every
// `months` months at the first of the month, midnight.
struct TickStep {
  // One of the two is zero; Ticks goes by months when that is above 0.
  std::int64_t seconds;
  int months;
};

// Takes the first step that fits into the length at most 8 whole times. For 24 hours, 7200 s fits
// 12 times and is passed over, 10800 s fits 8 times, so the ticks are 3 hours apart.
TickStep ChooseTicks(std::int64_t length) {
  static const std::int64_t kSteps[] = {1,    2,    5,    10,    15,    30,    60,    120,    300,    600,    900,
                                        1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600};
  for (std::int64_t s : kSteps)
    if (length / s <= kMostTimeTicks) return {s, 0};
  for (int m : {1, 2, 3, 6, 12})
    if (length / (m * 2629746LL) <= kMostTimeTicks) return {0, m};
  // Beyond that, whole years: 2629746 s is a mean month. For 876000 hours the division gives 12,
  // plus 1 is 13 years, a step of 156 months.
  return {0, 12 * static_cast<int>(length / (12 * 2629746LL * kMostTimeTicks) + 1)};
}

// Read off the local clock, so on a day when the clock changes it is not the time elapsed since
// midnight.
std::int64_t SecondOfDay(std::int64_t t) {
  const std::tm tm = Local(t);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// The ticks in [start, end): aligned to local time, so that a 6-hour step
// falls on 00:00, 06:00, ... also across a change of summer time.
std::vector<std::int64_t> Ticks(std::int64_t start, std::int64_t end, const TickStep& step) {
  std::vector<std::int64_t> ticks;
  if (step.months > 0) {
    std::tm tm = Local(start);
    tm.tm_mday = 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // Goes back to a month that the step divides, counted from January: August (7) with a step of
    // 3 becomes July (6). This may lie before start, so the loop leaves such ticks out.
    tm.tm_mon -= tm.tm_mon % step.months;
    for (int i = 0; i < 1000; ++i) {
      // mktime normalises the copy, carrying months above 11 into the year, while tm keeps
      // counting up. With tm_isdst at -1 it finds out for each date whether summer time holds.
      std::tm at = tm;
      at.tm_isdst = -1;
      const std::int64_t t = std::mktime(&at);
      if (t >= end) break;
      if (t >= start) ticks.push_back(t);
      tm.tm_mon += step.months;
    }
    return ticks;
  }
  const std::int64_t s = step.seconds;
  // Day steps are counted from local midnight, shorter ones within the day.
  const std::int64_t unit = s >= 86400 ? 86400 : s;
  // The first aligned time not before start: from 14:05:09 with a 3-hour step, 50709 % 10800 is
  // 7509, so t moves on 3291 s to 15:00:00. The outer % keeps a start that is already aligned
  // where it is.
  std::int64_t t = start + (unit - SecondOfDay(start) % unit) % unit;
  while (t < end && ticks.size() < 1000) {
    ticks.push_back(t);
    std::int64_t next = t + s;
    // Corrects for a clock change between two ticks. With a 6-hour step from 00:00, next reads
    // 07:00 when an hour was skipped: off is 3600 and is taken away. When an hour was repeated it
    // reads 05:00: off is 18000, more than half a unit, so 3600 is added. Both end on 06:00.
    const std::int64_t off = SecondOfDay(next) % unit;
    next += off > unit / 2 ? unit - off : -off;
    t = next > t ? next : t + s;
  }
  return ticks;
}

// The same division as in PlotData::Add, so a tick stands on the column that holds its second;
// change both together. Over 24 hours a column is 120 s.
int ColumnOf(std::int64_t t, const PlotSpan& span) {
  return kAreaLeft + static_cast<int>((t - span.start) * kPlotColumns / (span.end - span.start));
}

void DrawTimeAxis(gdImagePtr image, const PlotSpan& span) {
  const int grid = Color(image, kGrid), frame = Color(image, kFrame), text = Color(image, kText);
  const TickStep step = ChooseTicks(span.end - span.start);
  const bool days = step.months > 0 || step.seconds >= 86400;
  int lastDay = -1;
  for (std::int64_t t : Ticks(span.start, span.end, step)) {
    const int x = ColumnOf(t, span);
    gdImageLine(image, x, kAreaTop, x, kAreaBottom, grid);
    gdImageLine(image, x, kAreaBottom + 1, x, kAreaBottom + 4, frame);
    const std::tm tm = Local(t);
    char label[32];
    if (days) {
      std::snprintf(label, sizeof label, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
      Text(image, x, kAreaBottom + 6, label, text, true);
      continue;
    }
    if (step.seconds < 60)
      std::snprintf(label, sizeof label, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    else
      std::snprintf(label, sizeof label, "%02d:%02d", tm.tm_hour, tm.tm_min);
    Text(image, x, kAreaBottom + 6, label, text, true);
    // A number that differs for each date, as a day of the month is below 32. The date is written
    // under the first tick and again where it changes.
    const int day = (tm.tm_year * 12 + tm.tm_mon) * 32 + tm.tm_mday;
    if (day != lastDay) {
      std::snprintf(label, sizeof label, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
      Text(image, x, kAreaBottom + 20, label, text, true);
      lastDay = day;
    }
  }
}

void DrawValueAxis(gdImagePtr image, const PlotScale& scale) {
  const int grid = Color(image, kGrid), frame = Color(image, kFrame), text = Color(image, kText);
  // 10, 20, 50, 100, 200, ...
  static const double kFactors[] = {2, 2.5, 2};
  double step = 10;
  for (int i = 0; (scale.high / 2 - scale.low / 2) / step > kMostValueTicks / 2 && i < 2000; ++i)
    step *= kFactors[i % 3];
  int labels = 0;
  for (double v = std::ceil(scale.low / step) * step; v <= scale.high && labels++ <= kMostValueTicks; v += step) {
    const int y = RowOf(v, scale);
    gdImageLine(image, kAreaLeft, y, kAreaRight, y, grid);
    gdImageLine(image, kAreaLeft - 5, y, kAreaLeft - 2, y, frame);
    char label[32];
    std::snprintf(label, sizeof label, "%.0f", v);
    Text(image, kAreaLeft - 7, y - gdFontGetSmall()->h / 2, label, text, false);
  }
  Text(image, kAreaLeft - 7, 3,
       "\xB0"
       "C",
       text, false);  // the degree sign of libgd's Latin-2 font
}

// A run that lies in one column alone, with no line in or out, would be a
// pixel or a thin bar: it is drawn three columns wide and at least three
// rows high around its range, inside the area.
int AloneColumn(int column) {
  return std::clamp(kAreaLeft + column, kAreaLeft + 1, kAreaRight - 1);
}

void DrawAlone(gdImagePtr image, int column, int high, int low, int color) {
  const int x = AloneColumn(column);
  if (low - high < 2) {
    high = (high + low) / 2 - 1;
    low = high + 2;
  }
  gdImageFilledRectangle(image, x - 1, high, x + 1, low, color);
}

void DrawSeries(gdImagePtr image, const PlotData& data, int series, const PlotScale& scale, int rgb) {
  const int color = Color(image, rgb);
  for (int c = 0; c < kPlotColumns; ++c) {
    const PlotBucket& b = data.Bucket(series, c);
    for (int i = 0; i < b.count; ++i) {
      const PlotRange& r = b.ranges[i];
      if (!r.joined && !r.leaves) {
        DrawAlone(image, c, RowOf(r.high, scale), RowOf(r.low, scale), color);
        continue;
      }
      gdImageLine(image, kAreaLeft + c, RowOf(r.high, scale), kAreaLeft + c, RowOf(r.low, scale), color);
      if (r.joined)
        gdImageLine(image, kAreaLeft + r.joinColumn, RowOf(r.joinFrom, scale), kAreaLeft + c, RowOf(r.joinTo, scale),
                    color);
    }
  }
}

double Mean(const PlotRange& r) {
  return MeanOf(r.sum, static_cast<std::uint64_t>(r.count));
}

// Where a column holds more than one line of a run, the mean of their
// values, joined to the mean of the column before where the run comes from
// there: the usual temperature inside the band of its range.
void DrawMeans(gdImagePtr image, const PlotData& data, int series, const PlotScale& scale, int rgb) {
  const int color = Color(image, rgb);
  for (int c = 0; c < kPlotColumns; ++c) {
    const PlotBucket& b = data.Bucket(series, c);
    for (int i = 0; i < b.count; ++i) {
      const PlotRange& r = b.ranges[i];
      if (r.count < 2) continue;
      const int y = RowOf(Mean(r), scale);
      if (!r.joined && !r.leaves) {
        const int x = AloneColumn(c);
        gdImageLine(image, x - 1, y, x + 1, y, color);
        continue;
      }
      int x = kAreaLeft + c, from = y;
      if (r.joined && r.joinColumn == c - 1) {
        const PlotBucket& before = data.Bucket(series, c - 1);
        for (int j = 0; j < before.count; ++j)
          if (before.ranges[j].run == r.run && before.ranges[j].count > 1) {
            x = kAreaLeft + c - 1;
            from = RowOf(Mean(before.ranges[j]), scale);
          }
      }
      gdImageLine(image, x, from, kAreaLeft + c, y, color);
    }
  }
}

bool Drawn(const PlotData& data, int series) {
  for (int c = 0; c < kPlotColumns; ++c)
    if (data.Bucket(series, c).count > 0) return true;
  return false;
}

// The series drawn, named from the right end of the area leftwards; returns
// the column left of the legend.
int DrawLegend(gdImagePtr image, const PlotData& data) {
  struct Entry {
    const char* name;
    int color;
  };
  static const Entry entries[kSeriesCount] = {
      {"current", kCurrentColor}, {"critical", kCriticalColor}, {"passive", kPassiveColor}, {"active", kActiveColor}};
  int x = kAreaRight;
  const int text = Color(image, kText);
  for (int i = kSeriesCount - 1; i >= 0; --i) {
    if (!Drawn(data, i)) continue;
    const int width = static_cast<int>(std::strlen(entries[i].name)) * gdFontGetSmall()->w;
    Text(image, x, 3, entries[i].name, text, false);
    x -= width + 4;
    gdImageFilledRectangle(image, x - 12, 8, x, 10, Color(image, entries[i].color));
    x -= 12 + 12;
  }
  return x + 12;
}

// The title's two lines in libgd's tiny font, from the area's left end to
// the legend.
void DrawTitle(gdImagePtr image, const PlotData& data, const std::string& logName, int legendLeft) {
  gdFontPtr font = gdFontGetTiny();
  const int text = Color(image, kText);
  const PlotTitle title = MakeTitle(data, logName, (legendLeft - kTitleGap - kAreaLeft) / font->w);
  const std::pair<const std::string*, int> lines[] = {{&title.name, kTitleNameRow}, {&title.span, kTitleSpanRow}};
  for (const auto& [line, y] : lines) {
    gdImageString(image, font, kAreaLeft, y, reinterpret_cast<unsigned char*>(const_cast<char*>(line->c_str())), text);
    for (std::size_t i = line->find(kTitleEllipsis); i != std::string::npos; i = line->find(kTitleEllipsis, i + 1))
      for (int dot : {0, 2, 4}) gdImageSetPixel(image, kAreaLeft + static_cast<int>(i) * font->w + dot, y + 6, text);
  }
}

Image Draw(const PlotData& data, const std::string& logName) {
  Image image(gdImageCreateTrueColor(kPictureWidth, kPictureHeight));
  if (!image) return image;
  gdImagePtr im = image.get();
  gdImageAlphaBlending(im, 0);
  gdImageFilledRectangle(im, 0, 0, kPictureWidth - 1, kPictureHeight - 1, Color(im, kBackground));
  const PlotScale scale = ScaleOf(data.Lowest(), data.Highest());
  DrawValueAxis(im, scale);
  DrawTimeAxis(im, data.Span());
  gdImageRectangle(im, kAreaLeft - 1, kAreaTop - 1, kAreaRight + 1, kAreaBottom + 1, Color(im, kFrame));
  // The trip lines over the current temperature, which over a long span
  // is a band that would hide them.
  DrawSeries(im, data, kSeriesCurrent, scale, kCurrentColor);
  DrawMeans(im, data, kSeriesCurrent, scale, kCurrentMeanColor);
  DrawSeries(im, data, kSeriesActive, scale, kActiveColor);
  DrawSeries(im, data, kSeriesPassive, scale, kPassiveColor);
  DrawSeries(im, data, kSeriesCritical, scale, kCriticalColor);
  DrawTitle(im, data, logName, DrawLegend(im, data));
  return image;
}

// Call it straight after the failure, before another call can change errno.
std::string Reason() {
  return std::strerror(errno);
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on with the rest; a call interrupted
    // by a signal is repeated.
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

PlotScale ScaleOf(double lowest, double highest) {
  constexpr double kMost = std::numeric_limits<double>::max();
  PlotScale scale{std::max(-kMost, std::floor(lowest / 10) * 10), std::min(kMost, std::ceil(highest / 10) * 10)};
  if (!(scale.high > scale.low)) scale.high = scale.low + 10;
  return scale;
}

int RowOf(double value, const PlotScale& scale) {
  double row;
  if (std::isfinite(scale.high - scale.low)) {
    row = std::floor((value - scale.low) * (kValueRows - 1) / (scale.high - scale.low) + 0.5);
  } else {
    // Wider than a double holds: halved, which divides exactly.
    row = std::floor((value / 2 - scale.low / 2) / (scale.high / 2 - scale.low / 2) * (kValueRows - 1) + 0.5);
  }
  return kValueBottom - static_cast<int>(std::clamp(row, -1e6, 1e6));
}

bool WritePlot(const PlotData& data, const std::string& logName, const std::string& path, std::string* error) {
  Image image = Draw(data, logName);
  int size = 0;
  void* png = image ? gdImagePngPtrEx(image.get(), &size, -1) : nullptr;
  if (png == nullptr) {
    *error = "libgd could not make the picture";
    return false;
  }
  std::unique_ptr<void, void (*)(void*)> pngBytes(png, gdFree);

  // The rename replaces a regular file only: a device, FIFO or socket named
  // as the output is refused, and through a symbolic link its target is
  // replaced. A link that leads nowhere is refused too: following it would
  // make a file where the user did not name one, replacing it would lose it.
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0) {
      *error = "is a symbolic link whose target cannot be reached (" + Reason() + ")";
      return false;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      *error = Reason();
      return false;
    }
    target = resolved;
    std::free(resolved);
  }
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
    return false;
  }

  // A temporary file beside it, so that the rename stays on one file system.
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = dir + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = Reason();
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, static_cast<const char*>(png), size) && ::fsync(fd) == 0;
  if (!ok) *error = Reason();
  if (::close(fd) != 0 && ok) {
    *error = Reason();
    ok = false;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    *error = Reason();
    ok = false;
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace kalorvik
