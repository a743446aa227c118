// Speed of the .wal level encoder on a 2048 x 2048 image with alpha, beside
// two references measured in the same run:
//   - the straightforward rule: the tests' reference encoder, box sums per
//     output pixel and a plain search of all 256 palette entries for each one;
//   - the floor: a plain loop that only reads every source pixel once per
//     level, which no encoder can beat.
// Prints how the encoder compares: with a full conversion table against the
// floor (goal: at most 3 times), without a table against the straightforward
// rule (goal: at least 30 times faster).  Nothing is decoded or written.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/wal_reference.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

constexpr int SIZE = 2048;
constexpr uint32_t THRESHOLD = 128;

// A texture-like picture: broad colour waves, a little grain, and an alpha
// ramp so that the threshold clears part of it.
SourceImage MakeImage() {
  SourceImage image;
  image.width = SIZE;
  image.height = SIZE;
  image.pixels.resize(size_t(SIZE) * SIZE);
  uint32_t seed = 12345;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 29);  // 0-7
      const double u = x / 97.0;
      const double v = y / 131.0;
      const int r = int(128 + 90 * std::sin(u) * std::cos(v)) + grain;
      const int g = int(110 + 70 * std::sin(u * 0.7 + v)) + grain;
      const int b = int(90 + 60 * std::cos(v * 1.3 - u * 0.4)) + grain;
      const uint32_t a = uint32_t((x * 3 + y) / 32) & 255;
      image.pixels[size_t(y) * SIZE + size_t(x)] =
          (a << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
  }
  return image;
}

// 16 greys and 15 hue ramps of 16 shades.
Palette MakePalette() {
  std::vector<uint32_t> colors;
  for (uint32_t i = 0; i < 16; ++i) colors.push_back(i * 17 * 0x010101u);
  for (uint32_t ramp = 0; ramp < 15; ++ramp) {
    for (uint32_t shade = 1; shade <= 16; ++shade) {
      const uint32_t r = (ramp * 37 % 16 + 4) * shade;
      const uint32_t g = (ramp * 11 % 16 + 2) * shade;
      const uint32_t b = (ramp * 23 % 16 + 3) * shade;
      colors.push_back(((r > 255 ? 255 : r) << 16) | ((g > 255 ? 255 : g) << 8) | (b > 255 ? 255 : b));
    }
  }
  return support::MakePalette(colors);
}

// The palette mapped as kind, with the search lists of entries 0..254 for
// opaque colours, as a run with an alpha threshold maps a batch.
ColorMapping Mapped(MappingKind kind) {
  MappingNeeds needs;
  needs.transparentIndex = true;
  needs.threads = 2;
  return MakeColorMapping(MakePalette(), kind, MappingKind::SearchLists, needs);
}

const SourceImage& Image() {
  static const SourceImage image = MakeImage();
  return image;
}
const Palette& PlainPalette() {
  static const Palette palette = MakePalette();
  return palette;
}
// Without a table: the search lists.
const ColorMapping& ListsMapping() {
  static const ColorMapping mapping = Mapped(MappingKind::SearchLists);
  return mapping;
}
const ColorMapping& TableMapping() {
  static const ColorMapping mapping = Mapped(MappingKind::FullTable);
  return mapping;
}

void BM_EncodeWithTable(benchmark::State& state) {
  ByteBuffer levels;
  for (auto _ : state) {
    EncodeWalLevels(Image(), TableMapping(), THRESHOLD, levels);
    benchmark::DoNotOptimize(levels.data());
  }
}

void BM_EncodeWithoutTable(benchmark::State& state) {
  ByteBuffer levels;
  for (auto _ : state) {
    EncodeWalLevels(Image(), ListsMapping(), THRESHOLD, levels);
    benchmark::DoNotOptimize(levels.data());
  }
}

void BM_StraightforwardRule(benchmark::State& state) {
  ByteBuffer levels;
  for (auto _ : state) {
    levels = walref::Levels(Image(), PlainPalette(), THRESHOLD);
    benchmark::DoNotOptimize(levels.data());
  }
}

// Reads every source pixel once per level and nothing more.
void BM_ReadFloor(benchmark::State& state) {
  const kaltex::PixelBuffer& pixels = Image().pixels;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int level = 0; level < 4; ++level) {
      for (uint32_t p : pixels) sum += p;
      benchmark::DoNotOptimize(sum);
    }
  }
}

BENCHMARK(BM_EncodeWithTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeWithoutTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightforwardRule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

// Console output as usual, and the CPU time per iteration of each benchmark
// (CPU time: other processes on the machine do not skew the ratios).
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) seconds[run.benchmark_name()] = run.GetAdjustedCPUTime() / 1e3;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ByteBuffer fast;
  EncodeWalLevels(Image(), ListsMapping(), THRESHOLD, fast);
  const ByteBuffer rule = walref::Levels(Image(), PlainPalette(), THRESHOLD);
  std::printf("encoder bytes identical to the straightforward rule: %s\n", fast == rule ? "yes" : "NO");
  (void)TableMapping();

  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double withTable = reporter.seconds["BM_EncodeWithTable"];
  const double withoutTable = reporter.seconds["BM_EncodeWithoutTable"];
  const double rule_ = reporter.seconds["BM_StraightforwardRule"];
  const double floor = reporter.seconds["BM_ReadFloor"];
  if (withTable > 0 && floor > 0) {
    std::printf("with a full table: %.2f x the read floor (goal: at most 3)\n", withTable / floor);
  }
  if (withoutTable > 0 && rule_ > 0) {
    std::printf("without a table: %.1f x faster than the straightforward rule (goal: at least 30)\n",
                rule_ / withoutTable);
  }
  benchmark::Shutdown();
  return fast == rule ? 0 : 1;
}
