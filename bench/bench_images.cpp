/*
 * Makes the benchmarks' test images and measures what decoding them costs. An image's shape and
 * its noise follow from its number alone, so trees of the same count hold the same pictures and
 * timings can be compared between runs. Shapes are painted into a bitmap and saved through
 * FreeImage; the pixel count is worked out from the same shapes without reading the files. The
 * floor then loads the files one by one in this process and takes wall and CPU time around the
 * loop.
 */
#include "bench_images.h"

#include <FreeImage.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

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
  // The periods are 10, 4 and 7, so the whole pattern repeats after 140 images. Alpha needs PNG or
  // TGA and a multiple of 7: image 21 is a 128 x 128 TGA with alpha, while image 7 is a BMP and
  // has none.
  const auto& side = sides[i % 10];
  const auto& format = formats[i % 4];
  bool alpha = (format.format == FIF_PNG || format.format == FIF_TARGA) && i % 7 == 0;
  return {side[0], side[1], format.format, format.extension, alpha};
}

// Broad colour waves and a little grain, as textures have.
void Paint(FIBITMAP* bitmap, const ImageShape& shape, unsigned seed) {
  // Bytes per pixel; must agree with the 32 or 24 bits that Save allocates.
  const unsigned step = shape.alpha ? 4 : 3;
  for (unsigned y = 0; y < shape.height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bitmap, int(y));
    for (unsigned x = 0; x < shape.width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give a grain of 0 to 15. The waves leave room for it: red reaches at
      // most 128 + 90 + 15 = 233 and at least 38, so no channel wraps in its byte.
      const int grain = int(seed >> 28);
      BYTE* p = row + x * step;
      p[FI_RGBA_RED] = BYTE(128 + 90 * std::sin(x / 23.0 + seed % 3) + grain);
      p[FI_RGBA_GREEN] = BYTE(110 + 70 * std::cos(y / 31.0) + grain);
      p[FI_RGBA_BLUE] = BYTE(90 + 60 * std::sin((x + y) / 47.0) + grain);
      if (shape.alpha) p[FI_RGBA_ALPHA] = BYTE((x * 3 + y) & 255);
    }
  }
}

void Save(const ImageShape& shape, unsigned seed, const std::string& path) {
  FIBITMAP* bitmap = FreeImage_Allocate(int(shape.width), int(shape.height), shape.alpha ? 32 : 24);
  Paint(bitmap, shape, seed);
  const int flags = shape.format == FIF_JPEG ? JPEG_QUALITYGOOD : 0;
  // Ends the program, since a tree with a missing image would make the measurements meaningless.
  if (!FreeImage_Save(shape.format, bitmap, path.c_str(), flags)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  FreeImage_Unload(bitmap);
}

// User and system time of this process with all its threads; child processes are not counted.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

std::vector<std::string> MakeMixedTree(const std::string& root, int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const ImageShape shape = ShapeOf(i);
    // Spreads the images over up to 15 folders: image 7 goes to set2/group1. mkdir -p accepts a
    // folder that is already there.
    const std::string folder = root + "/set" + std::to_string(i % 5) + "/group" + std::to_string(i % 3);
    const std::string command = "mkdir -p '" + folder + "'";
    if (std::system(command.c_str()) != 0) std::exit(1);
    const std::string path = folder + "/tex" + std::to_string(i) + "." + shape.extension;
    Save(shape, unsigned(i) * 2654435761u, path);
    files.push_back(path);
  }
  return files;
}

uint64_t MixedTreePixels(int count) {
  uint64_t pixels = 0;
  // Widened before multiplying, so the product and the sum are in 64 bits. The first three images
  // give 4096 + 16384 + 65536 = 86016.
  for (int i = 0; i < count; ++i) pixels += uint64_t(ShapeOf(i).width) * ShapeOf(i).height;
  return pixels;
}

void MakeJpeg(const std::string& path, unsigned width, unsigned height) {
  // The seed is fixed, so equal sizes give equal pixels.
  Save(ImageShape{width, height, FIF_JPEG, "jpg", false}, 12345u, path);
}

bool DecodeFile(const std::string& path) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  FIBITMAP* bitmap = FreeImage_Load(format, path.c_str(), 0);
  if (bitmap == nullptr) return false;
  FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
  // The conversion makes a bitmap of its own, so the loaded one is freed here whether or not it
  // succeeded.
  FreeImage_Unload(bitmap);
  if (converted == nullptr) return false;
  FreeImage_Unload(converted);
  return true;
}

Sample DecodeFloor(const std::vector<std::string>& files) {
  const double cpu = CpuSeconds();
  const double start = Now();
  for (const std::string& path : files) DecodeFile(path);
  Sample sample;
  sample.wall = Now() - start;
  sample.cpu = CpuSeconds() - cpu;
  return sample;
}

}  // namespace bench
