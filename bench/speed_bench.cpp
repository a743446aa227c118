// Every size of work beside its floor, side by side in one run: the whole
// kaltex process timed against what the same work costs at the least.
//
//   1. one 256 x 256 JPEG against a process that only decodes it with the
//      image library (this benchmark run as "--decode file"): goal 1.2x;
//      once with the benchmarks' palette and once with the example's;
//   2. 200 mixed images against decoding them on one thread: goal 0.8x;
//   3. a folder of 20,000 small images of which 10,000 are animation frames
//      against the same folder without frames: goal 1.5x;
//   4. the check of a stored full table against building the table: goal
//      1.0x;
//   5. the peak memory of one run over 2,000 mixed images: goal 64 MB.
// Each pair is measured alternately, several times; the medians are shown.
//
// The work folders go under $TMPDIR (default /tmp): every texture kaltex
// writes is flushed to disk, which the decoding floors never do, so a busy
// disk shows in 1 and 2; TMPDIR=/dev/shm shows the figures without it.
//
//   speed_bench                 everything, as above
//   speed_bench --decode FILE   (the floor of 1: decode FILE and exit)
#include <FreeImage.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_images.h"
#include "palette/palette.h"

using namespace bench;

namespace {

struct Line {
  std::string what;
  std::string measured;
  double ratio;
  std::string goal;
  bool met;
};

std::vector<Line> lines;

void Report(const std::string& what, const std::string& measured, double ratio, double goal,
            const char* unit = "x") {
  char text[64];
  std::snprintf(text, sizeof text, "at most %.1f%s", goal, unit);
  lines.push_back({what, measured, ratio, text, ratio <= goal});
  std::printf("  %s: %s -> %.2f%s (goal %s)\n", what.c_str(), measured.c_str(), ratio, unit, text);
  std::fflush(stdout);
}

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

void OneSmallTexture() {
  std::printf("1. one 256x256 JPEG, whole process, against decoding it in a process\n");
  const std::string work = MakeWorkFolder("one");
  const std::string command = "mkdir '" + work + "/one' && cp '" KALTEX_EXAMPLE_PALETTE "' '" +
                              work + "/ramps.act'";
  if (std::system(command.c_str()) != 0) std::exit(1);
  MakeJpeg(work + "/one/tex.jpg", 256, 256);
  const std::string self = ThisProgram();
  std::vector<Sample> floors, runs, ramps;
  for (int round = 0; round < 31; ++round) {
    floors.push_back(RunProgram({self, "--decode", "one/tex.jpg"}, work));
    runs.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "one", "-Replace"}, work));
    ramps.push_back(RunKaltex({"-PALette", "ramps.act", "-Folder", "one", "-Replace"}, work));
  }
  const Sample floor = MedianOf(floors), run = MedianOf(runs), ramp = MedianOf(ramps);
  Report("one 256x256 JPEG against decoding it",
         "kaltex " + Milliseconds(run.wall) + " (CPU " + Milliseconds(run.cpu) + "), decoding " +
             Milliseconds(floor.wall) + " (CPU " + Milliseconds(floor.cpu) + ")",
         run.wall / floor.wall, 1.2);
  // The benchmarks' palette lies on a few lines through colour space, which
  // leaves many entries near every colour; a game's palette is made of
  // ramps of shades, like the shipped example's.
  Report("the same with a palette of ramps (the example's)",
         "kaltex " + Milliseconds(ramp.wall) + " (CPU " + Milliseconds(ramp.cpu) + ")",
         ramp.wall / floor.wall, 1.2);
  RemoveFolder(work);
}

void MixedBatch() {
  std::printf("2. 200 mixed images, whole process, against decoding them on one thread\n");
  const std::string work = MakeWorkFolder("batch");
  const std::vector<std::string> files = MakeMixedTree(work + "/tree", 200);
  std::vector<Sample> floors, runs;
  for (int round = 0; round < 5; ++round) {
    floors.push_back(DecodeFloor(files));
    runs.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "tree", "-SubFolders", "-Replace"}, work));
  }
  const Sample floor = MedianOf(floors), run = MedianOf(runs);
  Report("200 mixed images against one-thread decoding",
         "kaltex " + Seconds(run.wall) + " (CPU " + Seconds(run.cpu) + "), decoding " +
             Seconds(floor.wall),
         run.wall / floor.wall, 0.8);
  RemoveFolder(work);
}

void FramesFolder() {
  std::printf("3. 20,000 small images with 10,000 animation frames against none\n");
  const std::string work = MakeWorkFolder("frames");
  MakeFramesFolder(work + "/frames", 20000, 10000);
  MakeFramesFolder(work + "/plain", 20000, 0);
  std::vector<Sample> without, with;
  for (int round = 0; round < 3; ++round) {
    without.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "plain", "-Replace"}, work));
    with.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "frames", "-Replace"}, work));
  }
  const double plain = MedianOf(without).wall, framed = MedianOf(with).wall;
  Report("20,000 images, 10,000 of them frames, against none",
         "with frames " + Seconds(framed) + ", without " + Seconds(plain), framed / plain, 1.5);
  RemoveFolder(work);
}

void TableCheck() {
  std::printf("4. checking a stored full table against building it (in this process)\n");
  const std::string work = MakeWorkFolder("table");
  kaltex::Palette palette;
  if (!kaltex::LoadPalette(palette, work + "/pal.act").ok()) std::exit(1);
  kaltex::ConversionTable stored;
  stored.entries.resize(kaltex::FULL_TABLE_SIZE);
  kaltex::BuildConversionTable(palette, kaltex::FULL_TABLE_SIZE, stored.entries.data());
  std::vector<double> builds, checks;
  for (int round = 0; round < 9; ++round) {
    // A build as a run makes it: a new table in memory, filled.
    double start = Now();
    kaltex::ConversionTable built;
    built.entries.resize(kaltex::FULL_TABLE_SIZE);
    kaltex::BuildConversionTable(palette, kaltex::FULL_TABLE_SIZE, built.entries.data());
    builds.push_back(Now() - start);
    start = Now();
    if (!kaltex::TableMatchesPalette(palette, stored)) {
      std::fprintf(stderr, "the table's own palette failed its check\n");
      std::exit(1);
    }
    checks.push_back(Now() - start);
  }
  const double build = Median(builds), check = Median(checks);
  Report("table check against table build", "check " + Milliseconds(check) + ", build " +
                                                Milliseconds(build),
         check / build, 1.0);
  RemoveFolder(work);
}

void PeakMemory() {
  std::printf("5. peak memory of one run over 2,000 mixed images\n");
  const std::string work = MakeWorkFolder("memory");
  MakeMixedTree(work + "/tree", 2000);
  const Sample run =
      RunKaltex({"-PALette", "pal.act", "-Folder", "tree", "-SubFolders", "-Replace"}, work);
  Report("peak memory, 2,000 images (" + Seconds(run.wall) + ")",
         "max RSS " + std::to_string(run.peakKiB / 1024) + " MB", run.peakKiB / 1024.0, 64, " MB");
  RemoveFolder(work);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return DecodeFile(argv[2]) ? 0 : 1;
  FreeImage_Initialise(FALSE);
  std::printf("kaltex speed at every size of work, in %s (%ld processors; medians; other\n"
              "work on the machine shows in every figure)\n",
              WorkBase().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  OneSmallTexture();
  MixedBatch();
  FramesFolder();
  TableCheck();
  PeakMemory();
  std::printf("\n%-52s %8s  %-15s %s\n", "side by side", "ratio", "goal", "");
  bool all = true;
  for (const Line& line : lines) {
    std::printf("%-52s %8.2f  %-15s %s\n", line.what.c_str(), line.ratio, line.goal.c_str(),
                line.met ? "met" : "NOT MET");
    all = all && line.met;
  }
  FreeImage_DeInitialise();
  return all ? 0 : 2;
}
