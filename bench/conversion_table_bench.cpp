// Conversion table and nearest-colour lookup: the fast paths against the plain
// rule, in one run, with the speed ratio and a byte-for-byte comparison.
//
// The plain rule over the whole full table takes many seconds, so it is timed
// on every 64th entry and scaled per entry; the comparison of the full table
// covers those entries (pass --exhaustive to compare all 16,777,216).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "support/fixtures.h"

using namespace kaltex;

namespace {

// Applies to the timed runs only: 16,777,216 / 64 = 262,144 rule searches an iteration. The
// comparison in main has its own stride.
constexpr uint32_t FULL_SAMPLE_STRIDE = 64;
constexpr uint32_t IMAGE_SIDE = 1024;

// The fixed seed gives the same palette in every run, so figures of different runs can be
// compared. The generator is captured by reference so that each call draws further numbers; a copy
// made for each call would repeat one colour. Drawing in three statements fixes the order red,
// green, blue, which function arguments would leave open.
Palette BenchPalette() {
  // Game-like: 16 ramps of 16 shades, with random hues.
  std::mt19937 random(2024);
  return support::MakePalette(support::RampColors([&random](uint32_t) {
    const uint32_t r = random() & 255;
    const uint32_t g = random() & 255;
    const uint32_t b = random() & 255;
    return support::Rgb(r, g, b);
  }));
}

// Built on the first call and shared by reference, so the timed runs and the comparisons in main
// all work with the same colours.
const Palette& ThePalette() {
  static const Palette palette = BenchPalette();
  return palette;
}

// The lookup without a table: the search lists.
const ColorMapping& Lists() {
  static const ColorMapping mapping =
      MakeColorMapping(ThePalette(), MappingKind::SearchLists, MappingKind::Rule, MappingNeeds{});
  return mapping;
}

// Pixels as (r, g, b) triples: random colours, or photo-like smooth areas
// with a little noise.
std::vector<uint8_t> MakeImage(bool photoLike) {
  std::mt19937 random(photoLike ? 5 : 6);
  std::vector<uint8_t> pixels(IMAGE_SIDE * IMAGE_SIDE * 3);
  for (uint32_t y = 0; y < IMAGE_SIDE; ++y) {
    for (uint32_t x = 0; x < IMAGE_SIDE; ++x) {
      // Rows follow one another without padding: x = 2, y = 1 starts at byte (1024 + 2) * 3 =
      // 3078.
      uint8_t* p = &pixels[(y * IMAGE_SIDE + x) * 3];
      if (!photoLike) {
        p[0] = random() & 255, p[1] = random() & 255, p[2] = random() & 255;
        continue;
      }
      // Long waves make neighbouring pixels nearly alike. Red stays within 38 to 218, green within
      // 30 to 190 and blue within 30 to 170; the pixel at (0, 0) has the base (128, 110, 170).
      double base[3] = {128 + 90 * std::sin(x / 97.0) * std::cos(y / 131.0),
                        110 + 80 * std::sin((x + y) / 173.0), 100 + 70 * std::cos(x / 61.0 - y / 89.0)};
      for (int c = 0; c < 3; ++c) {
        // The noise runs from -4 to 4. The cast comes before the subtraction to keep the sum
        // signed. The clamp below guards the narrowing to a byte should the waves be made larger.
        int v = static_cast<int>(base[c]) + static_cast<int>(random() % 9) - 4;
        p[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return pixels;
}

// The first call makes both images, whichever is asked for. BM_Mapping calls this before its timed
// loop, so making them is not part of the figures.
const std::vector<uint8_t>& Image(bool photoLike) {
  static const std::vector<uint8_t> random = MakeImage(false);
  static const std::vector<uint8_t> photo = MakeImage(true);
  return photoLike ? photo : random;
}

// Stores the work of one iteration, not of the whole run: RatioReporter divides the time of one
// iteration by the "items" counter. A benchmark that leaves this call out gets no entry there, and
// its ratio line is not printed.
void Items(benchmark::State& state, double perIteration) {
  state.counters["items"] = perIteration;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * perIteration));
}

void BM_FullTable_Fast(benchmark::State& state) {
  std::vector<uint8_t> table(FULL_TABLE_SIZE);
  for (auto _ : state) {
    BuildConversionTable(ThePalette(), FULL_TABLE_SIZE, table.data());
    // Marks the result as used, so that the compiler cannot drop the build as dead work.
    benchmark::DoNotOptimize(table.data());
  }
  Items(state, FULL_TABLE_SIZE);
}

void BM_FullTable_RuleSampled(benchmark::State& state) {
  const Palette& palette = ThePalette();
  for (auto _ : state) {
    for (uint32_t i = 0; i < FULL_TABLE_SIZE; i += FULL_SAMPLE_STRIDE) {
      uint32_t r, g, b;
      TableEntryColor(FULL_TABLE_SIZE, i, r, g, b);
      benchmark::DoNotOptimize(NearestColorByRule(palette, r, g, b));
    }
  }
  // Counts only the entries searched. That makes the seconds per item comparable with
  // BM_FullTable_Fast, though that one fills the whole table.
  Items(state, FULL_TABLE_SIZE / FULL_SAMPLE_STRIDE);
}

void BM_ReducedTable_Fast(benchmark::State& state) {
  std::vector<uint8_t> table(REDUCED_TABLE_SIZE);
  for (auto _ : state) {
    BuildConversionTable(ThePalette(), REDUCED_TABLE_SIZE, table.data());
    benchmark::DoNotOptimize(table.data());
  }
  Items(state, REDUCED_TABLE_SIZE);
}

void BM_ReducedTable_Rule(benchmark::State& state) {
  std::vector<uint8_t> table(REDUCED_TABLE_SIZE);
  for (auto _ : state) {
    // Same size and item count as BM_ReducedTable_Fast; only the builder differs. The reduced
    // table is built whole by the rule, so nothing is sampled here.
    BuildConversionTableByRule(ThePalette(), REDUCED_TABLE_SIZE, table.data());
    benchmark::DoNotOptimize(table.data());
  }
  Items(state, REDUCED_TABLE_SIZE);
}

template <uint32_t TableSize>
const ConversionTable& BuiltTable() {
  // Each TableSize has its own static table, filled once by the lambda so that it can be const.
  // Callers fetch it before their timed loops, which keeps the build out of the check's time.
  static const ConversionTable table = [] {
    ConversionTable built;
    built.entries.resize(TableSize);
    BuildConversionTable(ThePalette(), TableSize, built.entries.data());
    return built;
  }();
  return table;
}

// The check a loaded table passes before use (a stale .dat fails it): every
// entry against the exact search.
template <uint32_t TableSize>
void BM_CheckTable(benchmark::State& state) {
  const ConversionTable& table = BuiltTable<TableSize>();
  for (auto _ : state) {
    // The table was built from this very palette, so a mismatch means that builder and check
    // disagree; the run is then marked as an error.
    if (!TableMatchesPalette(ThePalette(), table)) state.SkipWithError("the table's own palette failed");
  }
  Items(state, TableSize);
}

// What a run with a valid .dat does instead of building: read the file
// (from the page cache) and check it.
void BM_LoadAndCheckFullTable(benchmark::State& state) {
  const std::string path = "/tmp/kaltex-bench-table.dat";
  // Storing happens once, before the timed loop; only reading and checking are measured.
  Status stored = StoreTableFile(BuiltTable<FULL_TABLE_SIZE>(), path);
  if (!stored.ok()) state.SkipWithError("cannot store the table");
  for (auto _ : state) {
    // A new table each iteration, so the memory for the entries is part of the load's cost. The
    // check runs only after a successful read.
    ConversionTable table;
    if (!ReadTableFile(path, table).ok() || !TableMatchesPalette(ThePalette(), table)) {
      state.SkipWithError("the stored table did not load or check");
    }
  }
  std::remove(path.c_str());
  Items(state, FULL_TABLE_SIZE);
}

template <bool PhotoLike, bool Fast>
void BM_Mapping(benchmark::State& state) {
  const Palette& palette = ThePalette();
  const std::vector<uint8_t>& pixels = Image(PhotoLike);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t p = 0; p < pixels.size(); p += 3) {
      // Fast is a template constant, so the choice need not cost a test for each pixel. The sum
      // makes every lookup count towards a used result; that it wraps around does no harm.
      sum += Fast ? Lists().Index(pixels[p], pixels[p + 1], pixels[p + 2])
                  : NearestColorByRule(palette, pixels[p], pixels[p + 1], pixels[p + 2]);
    }
    benchmark::DoNotOptimize(sum);
  }
  Items(state, static_cast<double>(pixels.size() / 3));
}

// main finds the results by these names, so a change here must be repeated in its PrintRatio and
// PrintCost calls. The table benchmarks go by real time because the builds spread over several
// cores, and the main thread's CPU time would miss the other threads' work.
BENCHMARK(BM_FullTable_Fast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullTable_RuleSampled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReducedTable_Fast)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReducedTable_Rule)->Unit(benchmark::kMillisecond)->UseRealTime();
// Name replaces the default name with its template argument, which main could not look up as it
// stands.
BENCHMARK_TEMPLATE(BM_CheckTable, FULL_TABLE_SIZE)->Name("BM_CheckFullTable")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndCheckFullTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CheckTable, REDUCED_TABLE_SIZE)->Name("BM_CheckReducedTable")->Unit(benchmark::kMicrosecond)->UseRealTime();
// The mapping loops run on one thread and leave out UseRealTime, but RatioReporter takes real time
// for these as well.
BENCHMARK_TEMPLATE(BM_Mapping, false, true)->Name("BM_MappingRandom_Fast")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Mapping, false, false)->Name("BM_MappingRandom_Rule")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Mapping, true, true)->Name("BM_MappingPhoto_Fast")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Mapping, true, false)->Name("BM_MappingPhoto_Rule")->Unit(benchmark::kMillisecond);

// Remembers seconds per item of every run for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> secondsPerItem;
  void ReportRuns(const std::vector<Run>& runs) override {
    // Prints the usual console lines; the rest only collects.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto items = run.counters.find("items");
      // Both values are divisors below, so a run without the counter or without iterations is
      // passed over.
      if (items == run.counters.end() || run.iterations == 0) continue;
      // The accumulated time covers all iterations: 2 s over 4 iterations is 0.5 s, and with
      // 1,048,576 items about 4.8e-7 s an item.
      double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      // function_name leaves out suffixes such as "/real_time". If a name is reported more than
      // once, the last report stays.
      secondsPerItem[run.run_name.function_name] = seconds / items->second;
    }
  }
};

// Recomputes each sampled entry's colour from its index and searches it by the rule, so the table
// under test has no part in the expected value. The stride must not be 0, or the loop would not
// end.
bool Identical(const char* what, const std::vector<uint8_t>& fast, const Palette& palette,
               uint32_t tableSize, uint32_t stride) {
  size_t checked = 0, wrong = 0;
  for (uint32_t i = 0; i < tableSize; i += stride, ++checked) {
    uint32_t r, g, b;
    TableEntryColor(tableSize, i, r, g, b);
    if (fast[i] != NearestColorByRule(palette, r, g, b)) ++wrong;
  }
  std::printf("%-15s %zu entries compared with the rule: %s\n", what, checked,
              wrong == 0 ? "byte-identical" : "DIFFERENT");
  return wrong == 0;
}

// Compares every pixel of both images, 2 * 1024 * 1024 = 2,097,152 in all, whichever benchmarks
// were run.
bool MappingIdentical(const Palette& palette) {
  size_t wrong = 0;
  for (bool photo : {false, true}) {
    const std::vector<uint8_t>& pixels = Image(photo);
    for (size_t p = 0; p < pixels.size(); p += 3) {
      if (Lists().Index(pixels[p], pixels[p + 1], pixels[p + 2]) !=
          NearestColorByRule(palette, pixels[p], pixels[p + 1], pixels[p + 2])) {
        ++wrong;
      }
    }
  }
  std::printf("%-15s %u pixels compared with the rule: %s\n", "mapping", 2 * IMAGE_SIDE * IMAGE_SIDE,
              wrong == 0 ? "identical" : "DIFFERENT");
  return wrong == 0;
}

void PrintRatio(const RatioReporter& reporter, const char* what, const std::string& rule,
                const std::string& fast, double goal) {
  auto r = reporter.secondsPerItem.find(rule), f = reporter.secondsPerItem.find(fast);
  // A benchmark filter on the command line can leave out either side; the line is then dropped.
  if (r == reporter.secondsPerItem.end() || f == reporter.secondsPerItem.end()) return;
  double ratio = r->second / f->second;
  std::printf("%-15s rule %.3g s per item, fast %.3g s per item: %.0f times faster (goal %.0f) %s\n",
              what, r->second, f->second, ratio, goal, ratio >= goal ? "met" : "NOT MET");
}

// Side by side: a check (or a load and check) against the build it stands
// in for, with their ratio.
void PrintCost(const RatioReporter& reporter, const char* what, const std::string& check,
               const std::string& build) {
  auto c = reporter.secondsPerItem.find(check), b = reporter.secondsPerItem.find(build);
  if (c == reporter.secondsPerItem.end() || b == reporter.secondsPerItem.end()) return;
  // Taken per item, so the scaling to milliseconds below does not affect it.
  const double ratio = c->second / b->second;
  // Seconds per item times the full table's entries times 1000 gives milliseconds for a whole
  // table. A name containing "Reduced" is scaled by 1/256, to 65,536 entries, so the names decide
  // the figures shown.
  std::printf("%-15s %.3g ms, build %.3g ms: %.2f of a build %s\n", what,
              c->second * FULL_TABLE_SIZE * 1000 * (check.find("Reduced") != std::string::npos ? 1.0 / 256 : 1),
              b->second * FULL_TABLE_SIZE * 1000 * (build.find("Reduced") != std::string::npos ? 1.0 / 256 : 1),
              ratio, ratio <= 1.0 ? "(no more than a build)" : "(MORE THAN A BUILD)");
}

}  // namespace

// Runs the benchmarks first, then prints the ratios from what the reporter collected, and compares
// the results with the rule last. Only a difference in that comparison makes the exit status 1; a
// missed speed goal is printed but leaves it at 0.
int main(int argc, char** argv) {
  bool exhaustive = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // Taken out here so that the benchmark library sees only the remaining arguments.
    if (std::strcmp(argv[i], "--exhaustive") == 0) {
      exhaustive = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  // Initialize removes the flags it knows and lowers count, hence the pointer to a copy.
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const Palette& palette = ThePalette();
  std::printf("\nFull table: the rule is timed on every %u-th entry and scaled per entry.\n"
              "Table builds use every core (wall-clock time); other work on the machine\n"
              "lowers these ratios.\n",
              FULL_SAMPLE_STRIDE);
  PrintRatio(reporter, "full table", "BM_FullTable_RuleSampled", "BM_FullTable_Fast", 1000);
  PrintRatio(reporter, "reduced table", "BM_ReducedTable_Rule", "BM_ReducedTable_Fast", 100);
  PrintRatio(reporter, "mapping random", "BM_MappingRandom_Rule", "BM_MappingRandom_Fast", 30);
  PrintRatio(reporter, "mapping photo", "BM_MappingPhoto_Rule", "BM_MappingPhoto_Fast", 30);
  std::printf("\nA stored table is checked entry for entry before use; the check must not\n"
              "cost more than building the table:\n");
  PrintCost(reporter, "full check", "BM_CheckFullTable", "BM_FullTable_Fast");
  PrintCost(reporter, "reduced check", "BM_CheckReducedTable", "BM_ReducedTable_Fast");
  PrintCost(reporter, "full load+check", "BM_LoadAndCheckFullTable", "BM_FullTable_Fast");

  bool same = true;
  std::vector<uint8_t> full(FULL_TABLE_SIZE);
  BuildConversionTable(palette, FULL_TABLE_SIZE, full.data());
  // &= calls the function even when same is already false, so every comparison is printed. The
  // stride 61 is odd, so the samples pass through all values of the index's low bits, where 64
  // would keep the lowest six at zero. It checks 275,037 entries.
  same &= Identical("full table", full, palette, FULL_TABLE_SIZE, exhaustive ? 1 : 61);
  std::vector<uint8_t> reduced(REDUCED_TABLE_SIZE);
  BuildConversionTable(palette, REDUCED_TABLE_SIZE, reduced.data());
  same &= Identical("reduced table", reduced, palette, REDUCED_TABLE_SIZE, 1);
  same &= MappingIdentical(palette);
  benchmark::Shutdown();
  return same ? 0 : 1;
}
