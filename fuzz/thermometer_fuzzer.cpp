// The scale, its ticks and the drawing over arbitrary temperatures: the
// scale stays inside the picture with a bounded number of ticks, and the
// drawing writes exactly the bytes its buffer layout gives it, nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diagram_settings.h"
#include "image_layout.h"
#include "scale_ticks.h"
#include "thermometer_drawing.h"
#include "thermometer_scale.h"

namespace {

constexpr unsigned char kFill = 0xA5;

double AnyTemperature(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    case 1:
      return in.ConsumeIntegralInRange(-3000, 3000) / 10.0;
    case 2:
      return in.ConsumeIntegralInRange(-400, 400) / 4.0;
    default:
      return in.ConsumeFloatingPoint<double>();
  }
}

void Check(bool ok, const char* what, double current, int height, double top) {
  if (ok) return;
  std::fprintf(stderr, "thermometer_fuzzer: %s (current %a, height %d, scale top %a)\n", what, current, height, top);
  std::abort();
}

void CheckScale(double current, int height, double scaleTop, double probe) {
  const ThermometerScale s = ComputeScaleForHeight(current, height, scaleTop);
  auto check = [&](bool ok, const char* what) { Check(ok, what, current, height, scaleTop); };
  check(std::isfinite(s.top) && std::isfinite(s.bottom) && s.bottom < s.top, "range not a finite interval");
  check(std::isfinite(s.step) && s.step > 0, "step not positive");
  check(std::isfinite(s.pixelsPerDegree) && s.pixelsPerDegree * s.step >= 1, "a step spans no row");
  check(ScaleRow(s, s.bottom) == 10, "bottom not on row 10");
  check(ScaleRow(s, s.top) <= height - 3, "top beyond the picture");
  const int usable = height - 13;
  const long long last = LastTickIndex(s);
  check(last >= 0 && last <= 2LL * (usable / 5) + 11, "tick count unbounded");

  ScaleTick tick;
  int previousRow = -1;
  for (long long i = 0; i <= last; ++i) {
    std::memset(&tick, 0x5A, sizeof tick);
    if (!ScaleTickAt(s, DiagramSettings, i, &tick)) continue;
    check(s.bottom <= tick.value && tick.value <= s.top, "tick outside the range");
    check(tick.row >= 10 && tick.row <= height - 3 && tick.row > previousRow, "tick row");
    previousRow = tick.row;
    check(tick.x1 < tick.x2 && tick.labelX == tick.x2 + 2 && tick.labelY == tick.row, "tick line");
    check(tick.labelled == (i % 5 == 0), "labelled tick");
    const std::size_t length = strnlen(tick.label, sizeof tick.label);
    check(length < sizeof tick.label && (length > 0) == (tick.labelled != 0), "label text");
  }

  if (std::isfinite(probe) && std::isfinite(current)) {
    // Rows never fall as temperatures rise.
    const double low = std::fmin(probe, current), high = std::fmax(probe, current);
    check(ScaleRow(s, low) <= ScaleRow(s, high), "rows out of order");
  }
}

// Draws into a buffer of exactly the documented size, filled with a guard
// pattern, and checks every byte: the filled area holds the picture (black
// beyond it), each row's last pixel leaves its zero alpha byte behind it,
// and nothing else changed.
void CheckDrawing(int w, int h, double current, double critical, double passive) {
  const long long rowLength = w >= 1 ? ImageRowPixels(w) : 0;
  const std::size_t size = (w >= 1 && h >= 1) ? static_cast<std::size_t>(kImagePixelBytes * rowLength * (h + 1)) : 64;
  std::vector<unsigned char> buffer(size, kFill);
  DrawThermometer(buffer.data(), w, h, current, critical, passive);

  auto fail = [&](const char* what, std::size_t at) {
    std::fprintf(stderr, "thermometer_fuzzer: %s at byte %zu (area %d x %d, %a %a %a)\n", what, at, w, h, current,
                 critical, passive);
    std::abort();
  };
  // 0: untouched, 1: a pixel, 2: an alpha byte that is no pixel (must be 0).
  std::vector<unsigned char> role(size, 0);
  if (w >= 1 && h >= 1) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t at = kImagePixelBytes * (static_cast<std::size_t>(y) * rowLength + x);
        role[at] = role[at + 1] = role[at + 2] = 1;
        if (x >= DiagramSettings.width || y >= DiagramSettings.height)
          for (int c = 0; c < 3; ++c)
            if (buffer[at + c] != 0) fail("pixel beyond the picture not black", at);
      }
    }
    for (int y = 0; y < h; ++y) {
      const std::size_t alpha = kImagePixelBytes * (static_cast<std::size_t>(y) * rowLength + w);
      if (role[alpha] == 0) role[alpha] = 2;
    }
    for (std::size_t at = 0; at < size; ++at) {
      if (role[at] == 0 && buffer[at] != kFill) fail("write outside the layout", at);
      if (role[at] == 2 && buffer[at] != 0) fail("alpha byte not zero", at);
    }
    // The frame's corner and the bulb are always there.
    if (buffer[0] != 0x40 || buffer[1] != 0x80 || buffer[2] != 0x80) fail("frame colour", 0);
    if (w > 16 && h > 6) {
      const std::size_t bulb = kImagePixelBytes * (6 * rowLength + 16);
      if (buffer[bulb] != 0x20 || buffer[bulb + 1] != 0x20 || buffer[bulb + 2] != 0xFF) fail("bulb colour", bulb);
    }
  } else {
    for (std::size_t at = 0; at < size; ++at)
      if (buffer[at] != kFill) fail("write into an empty area", at);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const double current = AnyTemperature(in);
  const double critical = AnyTemperature(in);
  const double passive = AnyTemperature(in);

  CheckScale(current, DiagramSettings.height, DiagramSettings.scaleTop, critical);
  // Other pictures and tops, within the settings' invariants.
  const int height = in.ConsumeBool() ? in.ConsumeIntegralInRange(18, 2000) : 100;
  const double scaleTop = in.ConsumeBool() ? in.ConsumeIntegralInRange(-20000, 20000) / 4.0 : 100.0;
  CheckScale(current, height, scaleTop, passive);

  int w = 51, h = 100;
  if (in.ConsumeBool()) {
    w = in.ConsumeIntegralInRange(-2, 140);
    h = in.ConsumeIntegralInRange(-2, 140);
  }
  CheckDrawing(w, h, current, critical, passive);
  return 0;
}
