#include "intake/gif_header.h"

#include <cstring>

#include "intake/byte_reader.h"
#include "platform/files.h"

namespace {

constexpr size_t kScreenBytes = 13;      // signature, logical screen descriptor
constexpr size_t kDescriptorBytes = 10;  // image descriptor, its 0x2C included
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;

uint32_t Little16(const uint8_t* bytes) { return bytes[0] | (uint32_t{bytes[1]} << 8); }

// Size of a colour table announced by a packed field, 0 when none.
int64_t ColorTableBytes(uint8_t packed) {
  return (packed & 0x80) ? 3 * (int64_t{2} << (packed & 7)) : 0;
}

// Walks the blocks from offset (counted from 0) to the first image descriptor.
bool FindFrame(int handle, int64_t offset, int64_t length, GifFrameSize& size) {
  while (offset < length) {
    uint8_t block[kDescriptorBytes];
    if (ReadAt(handle, offset + 1, block, 1) != 1) return false;
    if (block[0] == kImage) {
      if (ReadAt(handle, offset + 1, block, kDescriptorBytes) != kDescriptorBytes) return false;
      size.width = Little16(block + 5);
      size.height = Little16(block + 7);
      return true;
    }
    if (block[0] != kExtension) return false;  // trailer or damage
    offset += 2;                                // introducer and label
    for (;;) {                                  // data sub-blocks up to a 0 length
      uint8_t count = 0;
      if (ReadAt(handle, offset + 1, &count, 1) != 1) return false;
      offset += 1 + count;
      if (count == 0) break;
    }
  }
  return false;
}

}  // namespace

bool ReadGifFrameSize(const std::string& path, GifFrameSize& size) {
  size = GifFrameSize{};
  int handle = OpenBinary(path);
  if (handle == NO_HANDLE) return false;
  int64_t length = FileLength(handle);
  uint8_t screen[kScreenBytes];
  bool found = false;
  if (length >= static_cast<int64_t>(kScreenBytes) &&
      ReadAt(handle, 1, screen, kScreenBytes) == kScreenBytes &&
      std::memcmp(screen, "GIF", 3) == 0) {
    found = FindFrame(handle, kScreenBytes + ColorTableBytes(screen[10]), length, size);
  }
  Close(handle);
  return found;
}

bool ReadGifFrameSize(const uint8_t* data, size_t size, GifFrameSize& frame) {
  frame = GifFrameSize{};
  ByteReader reader(data, size);
  const uint8_t* screen = reader.Take(kScreenBytes);
  if (screen == nullptr || std::memcmp(screen, "GIF", 3) != 0) return false;
  reader.Skip(static_cast<size_t>(ColorTableBytes(screen[10])));
  for (uint8_t block = reader.U8(); reader.ok(); block = reader.U8()) {
    if (block == kImage) {
      reader.Skip(4);  // left, top
      frame.width = reader.U16();
      frame.height = reader.U16();
      reader.U8();  // packed fields: the descriptor is whole
      return reader.ok();
    }
    if (block != kExtension) return false;  // trailer or damage
    reader.U8();                             // label
    for (uint8_t count = reader.U8(); reader.ok() && count != 0; count = reader.U8()) {
      reader.Skip(count);
    }
  }
  return false;
}
