// One time-stamped line of the four temperatures per tick, appended to
// kalor.log, then the thermometer drawn into the off-screen picture.
#include "temperature_log.h"

#include <cstdio>
#include <ctime>

#include "crt.h"
#include "image_buffer.h"
#include "thermometer_drawing.h"

namespace {

constexpr char kLogFileName[] = "kalor.log";
// Same width as a real stamp, and plainly no date.
constexpr char kUnknownStamp[] = "??.??.???? ??:??:??";
// Room for any double with one decimal: 309 integer digits, sign, point, one.
constexpr std::size_t kNumberRoom = 320;

void FormatTimeStamp(char (&stamp)[80]) {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  if (local == nullptr || std::strftime(stamp, sizeof stamp, "%d.%m.%Y %T", local) == 0)
    std::snprintf(stamp, sizeof stamp, "%s", kUnknownStamp);
}

void AppendLogLine(const ThermalReadings* readings, const char* stamp) {
  char numbers[4][kNumberRoom];
  CrtFormatFixed(numbers[0], kNumberRoom, readings->current, 1);
  CrtFormatFixed(numbers[1], kNumberRoom, readings->critical, 1);
  CrtFormatFixed(numbers[2], kNumberRoom, readings->passive, 1);
  CrtFormatFixed(numbers[3], kNumberRoom, readings->active, 1);
  char line[4 * kNumberRoom + 80 + 8];
  std::snprintf(line, sizeof line, "%s %s %s %s %s\n", numbers[0], numbers[1], numbers[2], numbers[3], stamp);

  CRTFILE* file = CrtOpenAppend(kLogFileName);
  if (file == nullptr) return;
  CrtWriteText(file, line);
  CrtClose(file);
}

}  // namespace

int LogAndDrawReadings(LONG width, LONG height, const ThermalReadings* readings) {
  char stamp[80];
  FormatTimeStamp(stamp);
  AppendLogLine(readings, stamp);
  DrawThermometer(ImageBuffer.pixels, width, height, readings->current, readings->critical, readings->passive);
  return 0;
}
