// A folder full of animation frames beside the same folder without them.
//
// Writes two folders of small images (16 x 16 true-colour TGA files): one
// where half the images are animation frames (+0anim0000.tga to
// +9anim0999.tga: a thousand animations of ten frames for 10,000 frames) and
// one where the same number of images has plain names.  Then times the real
// kaltex process converting each, alternately, several times, and prints the
// medians and their ratio (goal: at most 1.5).  A frame makes the program
// look for the next one among the files of its folder; the ratio shows what
// that costs.
//
//   frames_bench [images=20000] [frames=10000] [rounds=3]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_run.h"

using namespace bench;

int main(int argc, char** argv) {
  const char* usage = "frames_bench [images=20000] [frames=images/2] [rounds=3]";
  const int images = CountArgument(argc, argv, 1, 20000, 1, usage);
  const int frames = std::min(images, CountArgument(argc, argv, 2, images / 2, 0, usage));
  const int rounds = CountArgument(argc, argv, 3, 3, 1, usage);

  const std::string work = MakeWorkFolder("frames");
  MakeFramesFolder(work + "/frames", images, frames);
  MakeFramesFolder(work + "/plain", images, 0);
  std::printf("%d images of 16 x 16, %d of them animation frames, in %s\n", images, frames,
              work.c_str());

  std::vector<Sample> withFrames, without;
  for (int round = 0; round < rounds; ++round) {
    without.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "plain", "-Replace"}, work));
    withFrames.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "frames", "-Replace"}, work));
  }
  const double plain = MedianOf(without).wall, framed = MedianOf(withFrames).wall;
  std::printf("without frames: %.3f s wall (median of %d)\n", plain, rounds);
  std::printf("with frames:    %.3f s wall\n", framed);
  std::printf("ratio with / without frames: %.2fx (goal: at most 1.5)\n", framed / plain);
  RemoveFolder(work);
  return 0;
}
