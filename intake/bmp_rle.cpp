// The run-length encodings of Windows bitmaps (RLE8 and RLE4).
#include <vector>

#include "pixel_sink.h"
#include "platform/platform.h"

namespace kaltex {

namespace {

enum Escape : uint8_t { kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2 };

class RleCanvas {
 public:
  RleCanvas(std::vector<uint8_t>& indices, uint32_t width, uint32_t height)
      : indices_(indices), width_(width), height_(height) {}

  // Room for count more pixels in the current row.
  bool Fits(uint32_t count) const { return y_ < height_ && x_ + uint64_t{count} <= width_; }
  void Put(uint8_t index) { indices_[size_t{y_} * width_ + x_++] = index; }
  void NextLine() {
    x_ = 0;
    ++y_;
  }
  bool Move(uint32_t dx, uint32_t dy) {
    x_ += dx;
    y_ += dy;
    return x_ <= width_ && y_ <= height_;
  }

 private:
  std::vector<uint8_t>& indices_;
  uint32_t width_;
  uint32_t height_;
  uint32_t x_ = 0;
  uint32_t y_ = 0;
};

// The index of pixel i of a run or literal: RLE4 alternates the high and
// low nibble of its bytes.
uint8_t IndexAt(const uint8_t* bytes, uint32_t i, bool rle4) {
  if (!rle4) return bytes[i];
  uint8_t byte = bytes[i / 2];
  return i % 2 ? byte & 15 : byte >> 4;
}

bool Literal(ByteReader& reader, RleCanvas& canvas, uint32_t count, bool rle4) {
  uint32_t bytes = rle4 ? (count + 1) / 2 : count;
  const uint8_t* literal = reader.Take(bytes + (bytes & 1));  // padded to 16 bits
  if (literal == nullptr || !canvas.Fits(count)) return false;
  for (uint32_t i = 0; i < count; ++i) canvas.Put(IndexAt(literal, i, rle4));
  return true;
}

}  // namespace

bool DecodeBmpRle(ByteReader& reader, bool rle4, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& indices) {
  RleCanvas canvas(indices, width, height);
  for (;;) {
    uint8_t count = reader.U8();
    uint8_t value = reader.U8();
    if (!reader.ok()) return false;
    if (count > 0) {
      if (!canvas.Fits(count)) return false;
      uint8_t pair[2] = {value, value};
      for (uint32_t i = 0; i < count; ++i) canvas.Put(IndexAt(pair, i % 2, rle4));
      continue;
    }
    if (value == kEndOfBitmap) return true;
    if (value == kEndOfLine) {
      canvas.NextLine();
    } else if (value == kDelta) {
      uint8_t dx = reader.U8();
      uint8_t dy = reader.U8();
      if (!reader.ok() || !canvas.Move(dx, dy)) return false;
    } else if (!Literal(reader, canvas, value, rle4)) {
      return false;
    }
  }
}

}  // namespace kaltex
