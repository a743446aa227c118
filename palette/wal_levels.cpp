// Mip level encoding of a .wal texture: box averages straight from the
// full-size pixels, the alpha threshold on each cell's mean alpha, and the
// nearest palette colour for every opaque cell.
//
// One pass over the source per level: each output row sums its m source rows
// into per-column accumulators that hold two channels each in 16-bit lanes
// (64 x 255 = 16320 fits), so there is no per-pixel allocation and no work is
// repeated per byte.  Without a conversion table a small per-texture cache
// sits in front of NearestColorIndex; it only remembers answers, so the bytes
// are exactly those of a lookup per cell.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette/palette.h"

namespace {

constexpr int WAL_LEVELS = 4;
constexpr int CACHE_BITS = 16;
constexpr uint32_t CACHE_USED = 0x01000000;  // above any 24-bit colour

// Nearest palette index for a colour, remembered per texture when every
// lookup would otherwise search the palette.
class ColorMapper {
 public:
  explicit ColorMapper(const Palette& palette)
      : palette_(palette),
        cached_(palette.tableSize != FULL_TABLE_SIZE && palette.tableSize != REDUCED_TABLE_SIZE) {
    if (cached_) {
      keys_.assign(size_t(1) << CACHE_BITS, 0);
      values_.assign(size_t(1) << CACHE_BITS, 0);
    }
  }

  uint8_t Map(uint32_t red, uint32_t green, uint32_t blue) {
    if (!cached_) return NearestColorIndex(palette_, red, green, blue);
    const uint32_t key = CACHE_USED | (red << 16) | (green << 8) | blue;
    const uint32_t slot = (key * 2654435761u) >> (32 - CACHE_BITS);
    if (keys_[slot] == key) return values_[slot];
    const uint8_t index = NearestColorIndex(palette_, red, green, blue);
    keys_[slot] = key;
    values_[slot] = index;
    return index;
  }

 private:
  const Palette& palette_;
  bool cached_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
};

// Level 0: every pixel is its own cell.
void EncodeFullLevel(const SourceImage& image, uint32_t alphaThreshold, ColorMapper& mapper,
                     uint8_t* out) {
  const size_t count = size_t(image.width) * size_t(image.height);
  const uint32_t* pixels = image.pixels.data();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    out[i] = (p >> 24) < alphaThreshold
                 ? 255
                 : mapper.Map((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
}

// Adds the m pixels of each cell of one source row into the column sums:
// low holds blue (bits 0-15) and red (16-31), high green and alpha.
void AddCellRow(const uint32_t* row, size_t columns, int scale, uint32_t* low, uint32_t* high) {
  for (size_t c = 0; c < columns; ++c) {
    const uint32_t* cell = row + c * size_t(scale);
    uint32_t lo = 0;
    uint32_t hi = 0;
    for (int x = 0; x < scale; ++x) {
      lo += cell[x] & 0x00FF00FF;
      hi += (cell[x] >> 8) & 0x00FF00FF;
    }
    low[c] += lo;
    high[c] += hi;
  }
}

// Level 1-3: cells of scale x scale pixels, averaged with truncation.
void EncodeReducedLevel(const SourceImage& image, int level, uint32_t alphaThreshold,
                        ColorMapper& mapper, std::vector<uint32_t>& low,
                        std::vector<uint32_t>& high, uint8_t* out) {
  const int scale = 1 << level;
  const int shift = 2 * level;  // cell size scale * scale is a power of two
  const size_t width = size_t(image.width);
  const size_t columns = width >> level;
  const size_t rows = size_t(image.height) >> level;
  for (size_t k = 0; k < rows; ++k) {
    low.assign(columns, 0);
    high.assign(columns, 0);
    const uint32_t* first = image.pixels.data() + k * size_t(scale) * width;
    for (int y = 0; y < scale; ++y) {
      AddCellRow(first + size_t(y) * width, columns, scale, low.data(), high.data());
    }
    for (size_t c = 0; c < columns; ++c) {
      const uint32_t alpha = (high[c] >> 16) >> shift;
      *out++ = alpha < alphaThreshold
                   ? 255
                   : mapper.Map((low[c] >> 16) >> shift, (high[c] & 0xFFFF) >> shift,
                                (low[c] & 0xFFFF) >> shift);
    }
  }
}

}  // namespace

uint64_t WalLevelBytes(int32_t width, int32_t height, int level) {
  if (width < 1 || height < 1 || level < 0 || level >= WAL_LEVELS) return 0;
  return uint64_t(uint32_t(width) >> level) * uint64_t(uint32_t(height) >> level);
}

bool EncodeWalLevels(const SourceImage& image, const Palette& palette, uint32_t alphaThreshold,
                     std::vector<uint8_t>& levels) {
  levels.clear();
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != uint64_t(image.width) * uint64_t(image.height)) {
    return false;
  }
  uint64_t total = 0;
  for (int level = 0; level < WAL_LEVELS; ++level) {
    total += WalLevelBytes(image.width, image.height, level);
  }
  levels.resize(size_t(total));
  ColorMapper mapper(palette);
  std::vector<uint32_t> low;
  std::vector<uint32_t> high;
  low.reserve(size_t(image.width) >> 1);
  high.reserve(size_t(image.width) >> 1);
  uint8_t* out = levels.data();
  EncodeFullLevel(image, alphaThreshold, mapper, out);
  out += WalLevelBytes(image.width, image.height, 0);
  for (int level = 1; level < WAL_LEVELS; ++level) {
    EncodeReducedLevel(image, level, alphaThreshold, mapper, low, high, out);
    out += WalLevelBytes(image.width, image.height, level);
  }
  return true;
}
