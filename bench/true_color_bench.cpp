// Art at four times the size: -SHrink 4 -TrueColor against plain conversion
// of the same images, and the pictures put beside the textures against
// copying the image files.
//
// Writes images of 1024 x 1024 (true-colour TGA, noise), then times the real
// kaltex process, alternately: converting them plainly, with -SHrink 4, and
// with -SHrink 4 -TrueColor (each into an output tree, replacing what the
// last round wrote); and copying the image files as kaltex writes files
// (each read whole, written to a new file, flushed to disk and renamed into
// place, eight at once).  Prints the medians side by side: what the pictures
// add to -SHrink 4 should be about what copying the files costs.
//
//   true_color_bench [images=200] [rounds=3]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_run.h"

using namespace bench;

namespace {

constexpr int kSide = 1024;
constexpr unsigned kCopiers = 8;

std::string ImageName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "/wall%03d.tga", i);
  return name;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// One file copied the way kaltex stores a file: read whole, written to a
// temporary file beside the target, flushed, renamed over the target.
void CopyFile(const std::string& from, const std::string& to, std::vector<char>& buffer) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("cannot read " + from);
  struct stat st {};
  fstat(in, &st);
  buffer.resize(size_t(st.st_size));
  if (read(in, buffer.data(), buffer.size()) != ssize_t(buffer.size())) Fail("short read of " + from);
  close(in);
  const std::string temp = to + ".part";
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || write(out, buffer.data(), buffer.size()) != ssize_t(buffer.size()) || fsync(out) != 0) {
    Fail("cannot write " + temp);
  }
  close(out);
  if (rename(temp.c_str(), to.c_str()) != 0) Fail("cannot rename " + temp);
}

double CopyAll(const std::string& work, int images) {
  const double start = Now();
  std::atomic<int> next{0};
  std::vector<std::thread> copiers;
  for (unsigned t = 0; t < kCopiers; ++t) {
    copiers.emplace_back([&] {
      std::vector<char> buffer;
      for (int i = next++; i < images; i = next++) {
        CopyFile(work + "/art" + ImageName(i), work + "/copied" + ImageName(i), buffer);
      }
    });
  }
  for (std::thread& copier : copiers) copier.join();
  return Now() - start;
}

Sample Convert(const std::string& work, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "art", "-Output", "", "-Replace"};
  args[5] = extra.empty() ? "plain" : extra.size() == 2 ? "shrunk" : "paired";
  args.insert(args.end(), extra.begin(), extra.end());
  return RunKaltex(args, work);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "true_color_bench [images=200] [rounds=3]";
  const int images = CountArgument(argc, argv, 1, 200, 1, usage);
  const int rounds = CountArgument(argc, argv, 2, 3, 1, usage);

  const std::string work = MakeWorkFolder("truecolor");
  for (const char* folder : {"/art", "/copied"}) mkdir((work + folder).c_str(), 0755);
  for (int i = 0; i < images; ++i) WriteFile(work + "/art" + ImageName(i), NoiseTga(kSide, unsigned(i)));
  std::printf("%d images of %d x %d (TGA, %.0f MB in all), in %s\n", images, kSide, kSide,
              images * (kSide * kSide * 3.0 + 18) / 1e6, work.c_str());

  const std::vector<std::string> shrunk = {"-SHrink", "4"};
  const std::vector<std::string> paired = {"-SHrink", "4", "-TrueColor"};
  // Once each first: every target exists from here on, as in later rounds.
  Convert(work, {});
  Convert(work, shrunk);
  Convert(work, paired);
  CopyAll(work, images);
  std::vector<Sample> plainRuns, shrunkRuns, pairedRuns;
  std::vector<double> copies;
  for (int round = 0; round < rounds; ++round) {
    plainRuns.push_back(Convert(work, {}));
    shrunkRuns.push_back(Convert(work, shrunk));
    pairedRuns.push_back(Convert(work, paired));
    copies.push_back(CopyAll(work, images));
  }
  const double plain = MedianOf(plainRuns).wall, small = MedianOf(shrunkRuns).wall,
               pair = MedianOf(pairedRuns).wall, copy = Median(copies);
  std::printf("plain conversion:            %.3f s wall (median of %d)\n", plain, rounds);
  std::printf("-SHrink 4:                   %.3f s wall\n", small);
  std::printf("-SHrink 4 -TrueColor:        %.3f s wall, peak %ld MiB\n", pair,
              MedianOf(pairedRuns).peakKiB / 1024);
  std::printf("copying the image files:     %.3f s wall (%u at once, each flushed)\n", copy, kCopiers);
  std::printf("ratio -SHrink 4 -TrueColor / plain conversion: %.2f\n", pair / plain);
  std::printf("the pictures beside the textures: %.3f s, %.2f of copying the files\n", pair - small,
              (pair - small) / copy);

  RemoveFolder(work);
  return 0;
}
