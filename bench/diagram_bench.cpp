// The diagram module's cost per refresh: one picture into the window's
// buffer, the scale alone, and one number formatted for a label.
#include <benchmark/benchmark.h>

#include <vector>

#include "crt.h"
#include "thermometer_drawing.h"
#include "thermometer_scale.h"

namespace {

void BM_DrawThermometer(benchmark::State& state) {
  const int width = 51, height = 100, rowPixels = 64;
  std::vector<unsigned char> pixels((height + 3) * rowPixels * 3 + 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawThermometer(pixels.data(), width, height, 39.5, 32, 30));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawThermometer);

void BM_ComputeScale(benchmark::State& state) {
  double current = 39.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(current);
    benchmark::DoNotOptimize(ComputeScale(current));
  }
}
BENCHMARK(BM_ComputeScale);

void BM_CrtFormatFixed(benchmark::State& state) {
  char text[80];
  double value = 92.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(CrtFormatFixed(text, sizeof text, value, 0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrtFormatFixed);

}  // namespace
