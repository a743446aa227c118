// The size of the first picture of a GIF file, read from its headers before
// the library allocates anything for it (intake-internal).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kaltex {

struct GifFrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// True with the size of the first image descriptor; false when the bytes are
// no GIF or its blocks end before the first picture.
bool ReadGifFrameSize(const uint8_t* data, size_t size, GifFrameSize& frame);

}  // namespace kaltex
