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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An uncompressed 24-bit TGA of 16 x 16 pixels, coloured after seed.
std::string SmallTga(unsigned seed) {
  const int side = 16;
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true-colour, uncompressed
  bytes[12] = char(side);
  bytes[14] = char(side);
  bytes[16] = 24;
  for (int i = 0; i < side * side; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes += char(seed >> 24);
    bytes += char(seed >> 16);
    bytes += char(seed >> 8);
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(out);
}

// The file names of a folder of images of which frames are animation frames
// (ten to an animation; fewer in the last one).
std::vector<std::string> Names(int images, int frames) {
  std::vector<std::string> names;
  char name[64];
  for (int i = 0; i < frames; ++i) {
    std::snprintf(name, sizeof name, "+%danim%04d.tga", i % 10, i / 10);
    names.push_back(name);
  }
  for (int i = frames; i < images; ++i) {
    std::snprintf(name, sizeof name, "tex%05d.tga", i);
    names.push_back(name);
  }
  return names;
}

void MakeFolder(const std::string& folder, const std::vector<std::string>& names) {
  if (mkdir(folder.c_str(), 0755) != 0) std::exit(1);
  for (size_t i = 0; i < names.size(); ++i) WriteFile(folder + "/" + names[i], SmallTga(unsigned(i)));
}

// Wall time of one kaltex run over folder (in work).
double RunKaltex(const std::string& work, const std::string& folder) {
  const double start = Now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(work.c_str()) != 0) _exit(127);
    execl(KALTEX_BINARY, "kaltex", "-PALette", "pal.act", "-Folder", folder.c_str(), "-Replace",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double wall = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kaltex failed on %s (status %d)\n", folder.c_str(), status);
    std::exit(1);
  }
  return wall;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int images = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int frames = argc > 2 ? std::min(images, std::max(0, std::atoi(argv[2]))) : images / 2;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  char pattern[] = "/tmp/kaltex-frames-XXXXXX";
  const std::string work = mkdtemp(pattern);
  std::string palette;
  for (int i = 0; i < 768; ++i) palette += char((i * 97 + 13) & 255);
  WriteFile(work + "/pal.act", palette);
  MakeFolder(work + "/frames", Names(images, frames));
  MakeFolder(work + "/plain", Names(images, 0));
  std::printf("%d images of 16 x 16, %d of them animation frames, in %s\n", images, frames,
              work.c_str());

  std::vector<double> withFrames, without;
  for (int round = 0; round < rounds; ++round) {
    without.push_back(RunKaltex(work, "plain"));
    withFrames.push_back(RunKaltex(work, "frames"));
  }
  const double plain = Median(without), framed = Median(withFrames);
  std::printf("without frames: %.3f s wall (median of %d)\n", plain, rounds);
  std::printf("with frames:    %.3f s wall\n", framed);
  std::printf("ratio with / without frames: %.2fx (goal: at most 1.5)\n", framed / plain);

  const std::string command = "rm -rf '" + work + "'";
  return std::system(command.c_str()) == 0 ? 0 : 1;
}
