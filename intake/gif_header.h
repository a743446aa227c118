// The size of the first picture of a GIF file, read from its headers before
// the library allocates anything for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct GifFrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// True with the size of the first image descriptor; false when the file is
// no GIF or its blocks end before the first picture.
bool ReadGifFrameSize(const std::string& path, GifFrameSize& size);
// The same from the file's bytes in memory.
bool ReadGifFrameSize(const uint8_t* data, size_t size, GifFrameSize& frame);
