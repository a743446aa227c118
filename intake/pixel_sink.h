// The one place that writes decoded pixels (intake-internal).  The decoders
// read their files with the platform's bounds-checked ByteReader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoders.h"
#include "platform/platform.h"

namespace kaltex {

// Writes pixels in the order a file stores them and places each in the
// top-row-first output: file row r goes to output row r (top-down files) or
// height - 1 - r (bottom-up files), column c to c or width - 1 - c.  Each
// Put fills the next position, so no pixel is written twice; complete()
// says whether every one was written.
class PixelSink {
 public:
  static constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
  PixelSink(DecodedPixels& out, bool bottomUp, bool rightToLeft)
      : out_(out), bottomUp_(bottomUp), rightToLeft_(rightToLeft),
        total_(uint64_t{out.width} * out.height) {}

  bool full() const { return written_ == total_; }
  bool complete() const { return full(); }
  uint64_t left() const { return total_ - written_; }
  uint32_t column() const { return column_; }
  // Writes one whole row, colorOf(i) giving the i-th pixel in file order;
  // false (nothing written) unless a row has just begun.
  template <class ColorOf>
  bool PutRow(ColorOf colorOf) {
    if (column_ != 0 || written_ == total_) return false;
    uint32_t y = bottomUp_ ? out_.height - 1 - row_ : row_;
    uint32_t* row = out_.pixels.data() + static_cast<size_t>(y) * out_.width;
    uint32_t width = out_.width;
    if (rightToLeft_) {
      for (uint32_t i = 0; i < width; ++i) row[width - 1 - i] = colorOf(i);
    } else {
      for (uint32_t i = 0; i < width; ++i) row[i] = colorOf(i);
    }
    written_ += width;
    ++row_;
    return true;
  }
  // Writes one whole row stored as blue, green, red bytes (3 per pixel) or
  // blue, green, red, alpha (4), the common true-colour layouts: the same
  // pixels as PutRow with the matching colour, without a call per pixel.
  bool PutRowBgr(const uint8_t* p, unsigned bytesPerPixel) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (!rightToLeft_ && column_ == 0 && written_ != total_ &&
        (bytesPerPixel == 3 || bytesPerPixel == 4)) {
      uint32_t y = bottomUp_ ? out_.height - 1 - row_ : row_;
      uint32_t* row = out_.pixels.data() + static_cast<size_t>(y) * out_.width;
      const size_t width = out_.width;
      if (bytesPerPixel == 4) {
        // The colour word in memory is exactly these bytes.
        std::memcpy(row, p, 4 * width);
      } else {
        // Four bytes read per pixel, the fourth (the next pixel's blue)
        // replaced by opaque alpha; the last pixel is read byte by byte so
        // as not to reach past the row.
        for (size_t i = 0; i + 1 < width; ++i) {
          uint32_t word;
          std::memcpy(&word, p + 3 * i, 4);
          row[i] = word | kOpaqueAlpha;
        }
        const uint8_t* last = p + 3 * (width - 1);
        row[width - 1] = kOpaqueAlpha | uint32_t{last[2]} << 16 | uint32_t{last[1]} << 8 | last[0];
      }
      written_ += width;
      ++row_;
      return true;
    }
#endif
    if (bytesPerPixel == 4) {
      return PutRow([p](uint32_t i) {
        return uint32_t{p[4 * i + 3]} << 24 | uint32_t{p[4 * i + 2]} << 16 |
               uint32_t{p[4 * i + 1]} << 8 | p[4 * i];
      });
    }
    return PutRow([p](uint32_t i) {
      return kOpaqueAlpha | uint32_t{p[3 * i + 2]} << 16 | uint32_t{p[3 * i + 1]} << 8 | p[3 * i];
    });
  }
  // False (nothing written) when the picture is already full.
  bool Put(uint32_t pixel) {
    if (written_ == total_) return false;
    uint32_t y = bottomUp_ ? out_.height - 1 - row_ : row_;
    uint32_t x = rightToLeft_ ? out_.width - 1 - column_ : column_;
    out_.pixels[static_cast<size_t>(y) * out_.width + x] = pixel;
    ++written_;
    if (++column_ == out_.width) {
      column_ = 0;
      ++row_;
    }
    return true;
  }

 private:
  DecodedPixels& out_;
  bool bottomUp_;
  bool rightToLeft_;
  uint64_t total_;
  uint64_t written_ = 0;
  uint32_t row_ = 0;
  uint32_t column_ = 0;
};

// Finishes a decode: Ok when every pixel was written, otherwise the
// picture is released and Damaged returned.
Status FinishDecode(const PixelSink& sink, bool streamOk, DecodedPixels& out);

constexpr uint32_t kOpaque = 0xFF000000u;
inline uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha = 0xFF) {
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// Decodes an RLE8 (rle4 false) or RLE4 stream of a bottom-up bitmap into
// indices (width x height, file row order, already sized and zeroed).  False
// when the stream ends before its end-of-bitmap mark or writes or moves
// outside the picture.
bool DecodeBmpRle(ByteReader& reader, bool rle4, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& indices);

}  // namespace kaltex
