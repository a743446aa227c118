#include "gif_header.h"

#include <cstring>

#include "platform/platform.h"

namespace kaltex {
namespace {

constexpr size_t kScreenBytes = 13;  // signature, logical screen descriptor
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;

// Size of a colour table announced by a packed field, 0 when none.
size_t ColorTableBytes(uint8_t packed) { return (packed & 0x80) ? 3 * (size_t{2} << (packed & 7)) : 0; }

// Skips an extension's data sub-blocks up to the zero length.
bool SkipSubBlocks(ByteReader& in) {
  for (;;) {
    uint8_t count = 0;
    if (!in.U8(count)) return false;
    if (count == 0) return true;
    if (!in.Skip(count)) return false;
  }
}

}  // namespace

bool ReadGifFrameSize(const uint8_t* data, size_t size, GifFrameSize& frame) {
  frame = GifFrameSize{};
  ByteReader in(data, size);
  const uint8_t* screen = nullptr;
  if (!in.Bytes(kScreenBytes, screen) || std::memcmp(screen, "GIF", 3) != 0) return false;
  if (!in.Skip(ColorTableBytes(screen[10]))) return false;
  for (;;) {
    uint8_t block = 0;
    if (!in.U8(block)) return false;
    if (block == kImage) {
      uint16_t left = 0, top = 0, width = 0, height = 0;
      if (!in.U16(left) || !in.U16(top) || !in.U16(width) || !in.U16(height)) return false;
      frame.width = width;
      frame.height = height;
      return true;
    }
    if (block != kExtension || !in.Skip(1) || !SkipSubBlocks(in)) return false;  // trailer or damage
  }
}

}  // namespace kaltex
