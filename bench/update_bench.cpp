// -Update over a tree of textures that are all up to date, against
// converting the same tree.
//
// Writes a tree of true-colour TGA images (64 x 64, a hundred to a folder),
// an hour old like the palette, converts it once into an output tree, then
// times the real kaltex process, alternately, converting the whole tree again
// (-Replace) and running -Update over it when every texture is up to date,
// several times.  Prints the medians side by side and their ratio (goal: at
// most 1/20): an up-to-date texture costs a look at file times, not a decode.
//
//   update_bench [images=2000] [rounds=3]
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_run.h"

using namespace bench;

namespace {

constexpr int kSide = 64;
constexpr int kPerFolder = 100;

// Modified an hour ago: older than any texture made now.
void Age(const std::string& path) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  if (utimes(path.c_str(), times) != 0) {
    std::fprintf(stderr, "cannot set the time of %s\n", path.c_str());
    std::exit(1);
  }
}

// The images under art/, a hundred to a folder, all an hour old.
void MakeTree(const std::string& work, int images) {
  char name[64];
  for (int i = 0; i < images; ++i) {
    std::snprintf(name, sizeof name, "/art/set%02d", i / kPerFolder);
    const std::string folder = work + name;
    if (i % kPerFolder == 0) mkdir(folder.c_str(), 0755);
    std::snprintf(name, sizeof name, "/tex%05d.tga", i);
    WriteFile(folder + name, NoiseTga(kSide, unsigned(i)));
    Age(folder + name);
  }
}

Sample Run(const std::string& work, const std::string& extra) {
  return RunKaltex({"-PALette", "pal.act", "-Folder", "art", "-SubFolders", "-Output",
                    "game/textures", extra},
                   work);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "update_bench [images=2000] [rounds=3]";
  const int images = CountArgument(argc, argv, 1, 2000, 1, usage);
  const int rounds = CountArgument(argc, argv, 2, 3, 1, usage);

  const std::string work = MakeWorkFolder("update");
  Age(work + "/pal.act");
  mkdir((work + "/art").c_str(), 0755);
  MakeTree(work, images);
  std::printf("%d images of %d x %d in folders of %d, in %s\n", images, kSide, kSide, kPerFolder,
              work.c_str());

  Run(work, "-Replace");  // every texture exists from here on
  std::vector<Sample> converting, updating;
  for (int round = 0; round < rounds; ++round) {
    converting.push_back(Run(work, "-Replace"));
    updating.push_back(Run(work, "-Update"));
  }
  const double convert = MedianOf(converting).wall, update = MedianOf(updating).wall;
  std::printf("converting every image:  %.3f s wall (median of %d)\n", convert, rounds);
  std::printf("-Update, all up to date: %.3f s wall\n", update);
  std::printf("ratio -Update / converting: 1/%.1f (goal: at most 1/20)\n", convert / update);

  RemoveFolder(work);
  return 0;
}
