// Generated images for the whole-program benchmarks, and their decoding
// floor: what decoding them with the image library alone costs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench_run.h"

namespace bench {

// Writes a tree of count mixed images under root (PNG, TGA, JPEG and BMP, 64
// to 512 pixels a side, a few with alpha, in nested folders), the same
// every time; returns their paths.
std::vector<std::string> MakeMixedTree(const std::string& root, int count);
// The pixels of the first count images of such a tree.
uint64_t MixedTreePixels(int count);
// Writes one width x height JPEG with the tree's kind of content.
void MakeJpeg(const std::string& path, unsigned width, unsigned height);

// Decodes every file to 32-bit pixels with the library, one after another,
// in this process.
Sample DecodeFloor(const std::vector<std::string>& files);
// Decodes one file as DecodeFloor does (the work of a child process that
// stands for the floor of a whole program); false when it cannot.
bool DecodeFile(const std::string& path);

}  // namespace bench
