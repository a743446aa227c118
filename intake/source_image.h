// One decoded image: 32-bit pixels (alpha 24-31, red 16-23, green 8-15,
// blue 0-7), rows packed, the bottom row of the picture first.
#pragma once
#include <cstdint>
#include <vector>

struct SourceImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};
