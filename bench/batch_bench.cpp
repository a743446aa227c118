// The whole batch beside its floor, in one run.
//
// Generates a tree of mixed images deterministically (PNG, TGA, JPEG and BMP,
// 64 to 512 pixels a side, a few with alpha, in nested folders), then
// alternates two measurements several times:
//   - the floor: decoding the same files with the same library to 32-bit
//     pixels, one thread, in this process;
//   - the real kaltex process converting the tree with -SubFolders -Replace.
// Prints the medians of wall and CPU time, kaltex's peak memory, and the
// ratio of the wall times (goal: at most 0.8).
//
//   batch_bench [images=200] [rounds=5]
//   batch_bench --memory [images=2000]   peak memory of one kaltex run only
//   batch_bench --tree [images=200]      only make the tree and keep it (for profiling)
#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_images.h"

using namespace bench;

int main(int argc, char** argv) {
  FreeImage_Initialise(FALSE);
  const bool memoryOnly = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
  const bool treeOnly = argc > 1 && std::strcmp(argv[1], "--tree") == 0;
  const char* usage =
      "batch_bench [images=200] [rounds=5] | --memory [images=2000] | --tree [images=200]";
  const int first = memoryOnly || treeOnly ? 2 : 1;
  const int images = CountArgument(argc, argv, first, memoryOnly ? 2000 : 200, 1, usage);
  const int rounds = memoryOnly || treeOnly ? 1 : CountArgument(argc, argv, 2, 5, 1, usage);
  if (argc > first + (memoryOnly || treeOnly ? 1 : 2)) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 64;
  }
  const std::string work = MakeWorkFolder("batch");
  const std::vector<std::string> files = MakeMixedTree(work + "/tree", images);
  std::printf("%d images, %.1f Mpx, in %s\n", images, MixedTreePixels(images) / 1e6, work.c_str());
  const std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "tree", "-SubFolders",
                                         "-Replace"};

  if (treeOnly) {
    std::printf("kept; convert it with: cd %s && kaltex -PALette pal.act -Folder tree -SubFolders -Replace\n",
                work.c_str());
    FreeImage_DeInitialise();
    return 0;
  }
  if (memoryOnly) {
    const Sample run = RunKaltex(args, work);
    std::printf("kaltex: %.2f s wall, peak memory %.1f MB (goal: under 64 MB)\n", run.wall,
                run.peakKiB / 1024.0);
  } else {
    std::vector<Sample> floors, runs;
    for (int round = 0; round < rounds; ++round) {
      floors.push_back(DecodeFloor(files));
      runs.push_back(RunKaltex(args, work));
    }
    const Sample floor = MedianOf(floors), run = MedianOf(runs);
    std::printf("decode floor (1 thread): %.3f s wall, %.3f s CPU (median of %d)\n", floor.wall,
                floor.cpu, rounds);
    std::printf("kaltex:                  %.3f s wall, %.3f s CPU, peak memory %.1f MB\n", run.wall,
                run.cpu, run.peakKiB / 1024.0);
    std::printf("ratio kaltex / floor: %.2fx wall (goal: at most 0.8), %.2fx CPU\n",
                run.wall / floor.wall, run.cpu / floor.cpu);
  }
  RemoveFolder(work);
  FreeImage_DeInitialise();
  return 0;
}
