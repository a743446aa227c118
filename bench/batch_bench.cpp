// The whole batch beside its floor, in one run.
//
// Generates a tree of mixed images deterministically (PNG, TGA, JPEG and BMP,
// 64 to 512 pixels a side, a few with alpha, in nested folders), then
// alternates two measurements several times:
//   - the floor: decoding the same files with the same library to 32-bit
//     pixels, one thread, in this process;
//   - the real kaltex process converting the tree with -SubFolders -Replace.
// Prints the medians of wall and CPU time, kaltex's peak memory, and the
// ratio of the wall times (goal: at most 1.5).
//
//   batch_bench [images=200] [rounds=5]
//   batch_bench --memory [images=2000]   peak memory of one kaltex run only
//   batch_bench --tree [images=200]      only make the tree and keep it (for profiling)
#include <FreeImage.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Sample {
  double wall = 0;
  double cpu = 0;
  long peakKiB = 0;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ImageShape {
  unsigned width;
  unsigned height;
  FREE_IMAGE_FORMAT format;
  const char* extension;
  bool alpha;
};

// Image i of the tree: sizes, formats and alpha cycle with different periods.
ImageShape ShapeOf(int i) {
  static const unsigned sides[][2] = {{64, 64},   {128, 128}, {256, 256}, {512, 512}, {256, 128},
                                      {512, 256}, {128, 64},  {256, 512}, {64, 128},  {512, 512}};
  static const struct {
    FREE_IMAGE_FORMAT format;
    const char* extension;
  } formats[] = {{FIF_PNG, "png"}, {FIF_TARGA, "tga"}, {FIF_JPEG, "jpg"}, {FIF_BMP, "bmp"}};
  const auto& side = sides[i % 10];
  const auto& format = formats[i % 4];
  bool alpha = (format.format == FIF_PNG || format.format == FIF_TARGA) && i % 7 == 0;
  return {side[0], side[1], format.format, format.extension, alpha};
}

// Broad colour waves and a little grain, as textures have.
void Paint(FIBITMAP* bitmap, const ImageShape& shape, unsigned seed) {
  const unsigned step = shape.alpha ? 4 : 3;
  for (unsigned y = 0; y < shape.height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bitmap, int(y));
    for (unsigned x = 0; x < shape.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = int(seed >> 28);
      BYTE* p = row + x * step;
      p[FI_RGBA_RED] = BYTE(128 + 90 * std::sin(x / 23.0 + seed % 3) + grain);
      p[FI_RGBA_GREEN] = BYTE(110 + 70 * std::cos(y / 31.0) + grain);
      p[FI_RGBA_BLUE] = BYTE(90 + 60 * std::sin((x + y) / 47.0) + grain);
      if (shape.alpha) p[FI_RGBA_ALPHA] = BYTE((x * 3 + y) & 255);
    }
  }
}

std::vector<std::string> MakeTree(const std::string& root, int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const ImageShape shape = ShapeOf(i);
    std::string folder = root + "/set" + std::to_string(i % 5) + "/group" + std::to_string(i % 3);
    std::string command = "mkdir -p '" + folder + "'";
    if (std::system(command.c_str()) != 0) std::exit(1);
    FIBITMAP* bitmap = FreeImage_Allocate(int(shape.width), int(shape.height), shape.alpha ? 32 : 24);
    Paint(bitmap, shape, unsigned(i) * 2654435761u);
    std::string path = folder + "/tex" + std::to_string(i) + "." + shape.extension;
    int flags = shape.format == FIF_JPEG ? JPEG_QUALITYGOOD : 0;
    if (!FreeImage_Save(shape.format, bitmap, path.c_str(), flags)) std::exit(1);
    FreeImage_Unload(bitmap);
    files.push_back(path);
  }
  return files;
}

// Decodes every file to 32-bit pixels, one after another.
Sample DecodeFloor(const std::vector<std::string>& files) {
  rusage before {}, after {};
  getrusage(RUSAGE_SELF, &before);
  const double start = Now();
  for (const std::string& path : files) {
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    FIBITMAP* bitmap = FreeImage_Load(format, path.c_str(), 0);
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
    FreeImage_Unload(bitmap);
    FreeImage_Unload(converted);
  }
  Sample sample;
  sample.wall = Now() - start;
  getrusage(RUSAGE_SELF, &after);
  sample.cpu = CpuSeconds(after) - CpuSeconds(before);
  return sample;
}

Sample RunKaltex(const std::string& work) {
  const double start = Now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(work.c_str()) != 0) _exit(127);
    execl(KALTEX_BINARY, "kaltex", "-PALette", "pal.act", "-Folder", "tree", "-SubFolders",
          "-Replace", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage {};
  wait4(child, &status, 0, &usage);
  Sample sample;
  sample.wall = Now() - start;
  sample.cpu = CpuSeconds(usage);
  sample.peakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kaltex failed (status %d)\n", status);
    std::exit(1);
  }
  return sample;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string MakeWork(int images, std::vector<std::string>& files) {
  char pattern[] = "/tmp/kaltex-batch-XXXXXX";
  std::string work = mkdtemp(pattern);
  std::string palette;
  for (int i = 0; i < 768; ++i) palette += char((i * 97 + 13) & 255);
  FILE* out = std::fopen((work + "/pal.act").c_str(), "wb");
  std::fwrite(palette.data(), 1, palette.size(), out);
  std::fclose(out);
  files = MakeTree(work + "/tree", images);
  return work;
}

}  // namespace

int main(int argc, char** argv) {
  FreeImage_Initialise(FALSE);
  const bool memoryOnly = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
  const bool treeOnly = argc > 1 && std::strcmp(argv[1], "--tree") == 0;
  const int first = memoryOnly || treeOnly ? 2 : 1;
  const int images = argc > first ? std::atoi(argv[first]) : (memoryOnly ? 2000 : 200);
  const int rounds = !memoryOnly && argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> files;
  const std::string work = MakeWork(images, files);
  uint64_t pixels = 0;
  for (int i = 0; i < images; ++i) pixels += uint64_t(ShapeOf(i).width) * ShapeOf(i).height;
  std::printf("%d images, %.1f Mpx, in %s\n", images, pixels / 1e6, work.c_str());

  if (treeOnly) {
    std::printf("kept; convert it with: cd %s && kaltex -PALette pal.act -Folder tree -SubFolders -Replace\n",
                work.c_str());
    FreeImage_DeInitialise();
    return 0;
  }
  if (memoryOnly) {
    Sample run = RunKaltex(work);
    std::printf("kaltex: %.2f s wall, peak memory %.1f MB (goal: under 64 MB)\n", run.wall,
                run.peakKiB / 1024.0);
  } else {
    std::vector<double> floorWall, floorCpu, kaltexWall, kaltexCpu;
    long peak = 0;
    for (int round = 0; round < rounds; ++round) {
      Sample floor = DecodeFloor(files);
      Sample run = RunKaltex(work);
      floorWall.push_back(floor.wall);
      floorCpu.push_back(floor.cpu);
      kaltexWall.push_back(run.wall);
      kaltexCpu.push_back(run.cpu);
      peak = std::max(peak, run.peakKiB);
    }
    const double fw = Median(floorWall), kw = Median(kaltexWall);
    std::printf("decode floor (1 thread): %.3f s wall, %.3f s CPU (median of %d)\n", fw,
                Median(floorCpu), rounds);
    std::printf("kaltex:                  %.3f s wall, %.3f s CPU, peak memory %.1f MB\n", kw,
                Median(kaltexCpu), peak / 1024.0);
    std::printf("ratio kaltex / floor: %.2fx wall (goal: at most 1.5), %.2fx CPU\n", kw / fw,
                Median(kaltexCpu) / Median(floorCpu));
  }
  std::string command = "rm -rf '" + work + "'";
  int removed = std::system(command.c_str());
  FreeImage_DeInitialise();
  return removed == 0 ? 0 : 1;
}
