// Mip level encoding of a .wal texture: box averages of the full-size pixels,
// the alpha threshold on each cell's mean alpha, and the nearest palette
// colour for every opaque cell.
//
// Every level's cell sums are exact sums of full-size pixels; only the final
// division truncates.  Sums of a 4 x 4 cell are therefore built from the
// sums of its four 2 x 2 cells (and 8 x 8 from 4 x 4), which gives the very
// same numbers as adding its pixels one by one, while the source is read
// once in all instead of once per level.
// A sum holds two channels in 16-bit lanes (at most 64 x 255 = 16320), so a
// cell costs two additions per pixel.  No allocation happens per pixel.
//
// The index of a cell comes from the run's colour mapping (a table or a
// search, chosen by the palette module); the colours of cells a few dozen
// ahead are announced to its mapper, so that its memory loads overlap
// instead of queueing.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <vector>

#include "vectors/vectors.h"
#include "wal/wal.h"

namespace kaltex {

namespace {

constexpr uint32_t LANES = 0x00FF00FF;  // blue and red, or green and alpha

// How far ahead (in cells) a mapper is told which colours come next.
constexpr size_t LOOK_AHEAD = 64;

// One row of cell sums: low (blue in bits 0-15, red 16-31) and high (green,
// alpha) per cell, side by side.
using SumRow = std::vector<uint32_t>;

// A cell's mean colour as one word, red << 16 | green << 8 | blue, from its
// sums shifted down by shift (each mean is at most 255).  The low sum's red
// bits shifted into its blue half land above bit 8 and are masked away.
inline uint32_t CellColor(uint32_t low, uint32_t high, int shift) {
  return ((low >> shift) & LANES) | ((high & 0xFFFF) >> shift) << 8;
}

// Level 0, pixels [first, end) of the image: every pixel is its own cell,
// its colour word the mapper's colour (alpha above it).  Returns where the
// next byte of level 0 goes.
template <class Mapper>
uint8_t* EncodeLevelZero(const SourceImage& image, size_t first, size_t end, uint32_t threshold,
                         Mapper& mapper, uint8_t* out) {
  const uint32_t* pixels = image.pixels.data();
  // Colours LOOK_AHEAD pixels on are announced, up to the end of the image.
  const size_t announced = std::min(end, image.pixels.size() > LOOK_AHEAD
                                             ? image.pixels.size() - LOOK_AHEAD
                                             : size_t{0});
  size_t i = first;
  for (; i < announced; ++i) {
    mapper.PrefetchColor(pixels[i + LOOK_AHEAD] & 0xFFFFFF);
    const uint32_t p = pixels[i];
    *out++ = (p >> 24) < threshold ? 255 : mapper.MapColor(p & 0xFFFFFF);
  }
  for (; i < end; ++i) {
    const uint32_t p = pixels[i];
    *out++ = (p >> 24) < threshold ? 255 : mapper.MapColor(p & 0xFFFFFF);
  }
  return out;
}

// Sums of the 2 x 2 cells whose rows are the source rows a and b: four cells
// (eight pixels of each row) at a time, then one by one.
__attribute__((target_clones("avx2", "default"))) void SumPixelPairs(const uint32_t* a,
                                                                     const uint32_t* b,
                                                                     size_t cells, SumRow& sums) {
  uint32_t* out = sums.data();
  size_t c = 0;
  for (; c + 4 <= cells; c += 4) {
    const Words top = LOAD_WORDS(a + 2 * c), bottom = LOAD_WORDS(b + 2 * c);
    const Words low = (top & LANES) + (bottom & LANES);
    const Words high = ((top >> 8) & LANES) + ((bottom >> 8) & LANES);
    // Each pixel's neighbour to the right added: lanes 0, 2, 4 and 6 hold
    // the cells' sums.
    const Words lowPairs = low + SHUFFLE_LANES(low, 1, 0, 3, 2, 5, 4, 7, 6);
    const Words highPairs = high + SHUFFLE_LANES(high, 1, 0, 3, 2, 5, 4, 7, 6);
    STORE_WORDS(out + 2 * c, SHUFFLE_TWO(lowPairs, highPairs, 0, 8, 2, 10, 4, 12, 6, 14));
  }
  for (; c < cells; ++c) {
    const uint32_t p0 = a[2 * c], p1 = a[2 * c + 1], p2 = b[2 * c], p3 = b[2 * c + 1];
    out[2 * c] = (p0 & LANES) + (p1 & LANES) + (p2 & LANES) + (p3 & LANES);
    out[2 * c + 1] = ((p0 >> 8) & LANES) + ((p1 >> 8) & LANES) + ((p2 >> 8) & LANES) +
                     ((p3 >> 8) & LANES);
  }
}

// Sums of the next level's cells from two rows of this level's sums: two
// cells (four of this level's in each row) at a time, then one by one.
__attribute__((target_clones("avx2", "default"))) void SumCellPairs(const SumRow& a,
                                                                    const SumRow& b, size_t cells,
                                                                    SumRow& sums) {
  const uint32_t* top = a.data();
  const uint32_t* bottom = b.data();
  uint32_t* out = sums.data();
  size_t c = 0;
  for (; c + 2 <= cells; c += 2) {
    const Words both = LOAD_WORDS(top + 4 * c) + LOAD_WORDS(bottom + 4 * c);
    // Lanes 0-1 and 4-5 hold the two cells' low and high sums.
    const Words pairs = both + SHUFFLE_LANES(both, 2, 3, 0, 1, 6, 7, 4, 5);
    STORE_WORDS4(out + 2 * c, (Words4{pairs[0], pairs[1], pairs[4], pairs[5]}));
  }
  for (; c < cells; ++c) {
    for (size_t lane = 0; lane < 2; ++lane) {
      const size_t left = 4 * c + lane;
      out[2 * c + lane] = top[left] + top[left + 2] + bottom[left] + bottom[left + 2];
    }
  }
}

// A cell whose mean alpha is below the threshold, among colour words (none
// is above 0xFFFFFF).
constexpr uint32_t TRANSPARENT_CELL = 0xFFFFFFFF;

// The colour words of a row of cells of level shift / 2 (TRANSPARENT_CELL
// where the mean alpha is below threshold): eight cells at a time, then one
// by one.
__attribute__((target_clones("avx2", "default"))) void CellColors(const SumRow& sums, size_t cells,
                                                                  int shift, uint32_t threshold,
                                                                  uint32_t* colors) {
  const uint32_t* from = sums.data();
  size_t c = 0;
  for (; c + 8 <= cells; c += 8) {
    const Words a = LOAD_WORDS(from + 2 * c), b = LOAD_WORDS(from + 2 * c + 8);
    const Words low = SHUFFLE_TWO(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    const Words high = SHUFFLE_TWO(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
    const Words color = ((low >> shift) & LANES) | ((high & 0xFFFF) >> shift) << 8;
    const Words transparent = reinterpret_cast<Words>(((high >> 16) >> shift) < threshold);
    STORE_WORDS(colors + c, color | transparent);
  }
  for (; c < cells; ++c) {
    const uint32_t low = from[2 * c], high = from[2 * c + 1];
    colors[c] = ((high >> 16) >> shift) < threshold ? TRANSPARENT_CELL : CellColor(low, high, shift);
  }
}

// Maps a row of cells of a level 1-3 from their sums, through colors (room
// for the row's colour words).
template <class Mapper>
uint8_t* MapSumRow(const SumRow& sums, size_t cells, int level, uint32_t threshold,
                   Mapper& mapper, uint32_t* colors, uint8_t* out) {
  CellColors(sums, cells, 2 * level, threshold, colors);
  const size_t announced = cells > LOOK_AHEAD ? cells - LOOK_AHEAD : 0;
  size_t c = 0;
  for (; c < announced; ++c) {
    mapper.PrefetchColor(colors[c + LOOK_AHEAD] & 0xFFFFFF);
    *out++ = colors[c] == TRANSPARENT_CELL ? 255 : mapper.MapColor(colors[c]);
  }
  for (; c < cells; ++c) *out++ = colors[c] == TRANSPARENT_CELL ? 255 : mapper.MapColor(colors[c]);
  return out;
}

// Levels 1-3 in one pass over the source: each pair of source rows gives a
// row of level 1; every second one completes a row of level 2, and every
// second of those a row of level 3.  Level 0 is made from the same two rows
// while they are at hand, so the source is read once in all.
// Level 0 only for the pixels below level0End: another thread may encode
// the rest.
template <class Mapper>
void EncodeLevels(const SourceImage& image, uint32_t threshold, Mapper& mapper, size_t level0End,
                  uint8_t* level0, uint8_t* level1, uint8_t* level2, uint8_t* level3) {
  const size_t width = size_t(image.width);
  const size_t cells1 = width >> 1, cells2 = width >> 2, cells3 = width >> 3;
  const size_t rows1 = size_t(image.height) >> 1;
  SumRow sums1[2] = {SumRow(2 * cells1), SumRow(2 * cells1)};
  SumRow sums2[2] = {SumRow(2 * cells2), SumRow(2 * cells2)};
  SumRow sums3(2 * cells3);
  std::vector<uint32_t> colors(cells1);
  const uint32_t* pixels = image.pixels.data();
  for (size_t k = 0; k < rows1; ++k) {
    level0 = EncodeLevelZero(image, 2 * k * width, std::min((2 * k + 2) * width, level0End),
                             threshold, mapper, level0);
    SumRow& row1 = sums1[k & 1];
    SumPixelPairs(pixels + 2 * k * width, pixels + (2 * k + 1) * width, cells1, row1);
    level1 = MapSumRow(row1, cells1, 1, threshold, mapper, colors.data(), level1);
    if ((k & 1) == 0) continue;
    SumRow& row2 = sums2[(k >> 1) & 1];
    SumCellPairs(sums1[0], sums1[1], cells2, row2);
    level2 = MapSumRow(row2, cells2, 2, threshold, mapper, colors.data(), level2);
    if ((k & 3) != 3) continue;
    SumCellPairs(sums2[0], sums2[1], cells3, sums3);
    level3 = MapSumRow(sums3, cells3, 3, threshold, mapper, colors.data(), level3);
  }
  // The bottom row of an odd height belongs to level 0 alone.
  EncodeLevelZero(image, 2 * rows1 * width, std::min(image.pixels.size(), level0End), threshold,
                  mapper, level0);
}

template <class Mapper>
void EncodeAll(const SourceImage& image, const Mapper& mapper, uint32_t threshold,
               size_t level0End, uint8_t* out) {
  uint8_t* starts[WAL_LEVELS];
  for (int level = 0; level < WAL_LEVELS; ++level) {
    starts[level] = out;
    out += WalLevelBytes(image.width, image.height, level);
  }
  EncodeLevels(image, threshold, mapper, level0End, starts[0], starts[1], starts[2], starts[3]);
}

// The levels of a texture 1/shrink the size of the image (shrink 2 to 16, a
// power of two): each cell of level k is the exact mean of shrink * 2^k
// square pixels of the image, rows and columns left over dropped.  Sums are
// of the pixels themselves (at most 128 x 128 x 255 per channel, well within
// 32 bits) and only the final division, a shift, truncates, as at full size.
template <class Mapper>
void EncodeShrunk(const SourceImage& image, uint32_t shrink, uint32_t threshold, const Mapper& mapper,
                  uint8_t* out) {
  const size_t width = size_t(image.width), textureWidth = width / shrink;
  const size_t textureHeight = size_t(image.height) / shrink;
  int shrinkShift = 0;
  while ((uint32_t{1} << shrinkShift) < shrink) ++shrinkShift;
  const uint32_t* pixels = image.pixels.data();
  for (int level = 0; level < WAL_LEVELS; ++level) {
    const size_t block = size_t(shrink) << level;
    const int shift = 2 * (shrinkShift + level);
    const size_t cells = textureWidth >> level, rows = textureHeight >> level;
    for (size_t y = 0; y < rows; ++y) {
      for (size_t x = 0; x < cells; ++x) {
        uint32_t red = 0, green = 0, blue = 0, alpha = 0;
        for (size_t row = y * block; row < (y + 1) * block; ++row) {
          const uint32_t* p = pixels + row * width + x * block;
          for (size_t i = 0; i < block; ++i) {
            alpha += p[i] >> 24;
            red += (p[i] >> 16) & 255;
            green += (p[i] >> 8) & 255;
            blue += p[i] & 255;
          }
        }
        *out++ = (alpha >> shift) < threshold
                     ? 255
                     : mapper.MapColor((red >> shift) << 16 | (green >> shift) << 8 | (blue >> shift));
      }
    }
  }
}

}  // namespace

uint64_t WalLevelBytes(int32_t width, int32_t height, int level) {
  if (width < 1 || height < 1 || level < 0 || level >= WAL_LEVELS) return 0;
  return uint64_t(uint32_t(width) >> level) * uint64_t(uint32_t(height) >> level);
}

uint64_t WalLevelsBytes(int32_t width, int32_t height) {
  uint64_t total = 0;
  for (int level = 0; level < WAL_LEVELS; ++level) total += WalLevelBytes(width, height, level);
  return total;
}

namespace {

// Pictures with fewer pixels per helper are encoded with fewer helpers: a
// thread's start costs more than a share of less work (a 512 x 512 level 0
// takes a millisecond or more to map, whatever the mapping).
constexpr size_t kLeastPixelsForHelper = size_t{1} << 18;
// Where the palette is crowded around the picture's colours (one and a half
// groups of eight candidates per cell on average), cells cost several times
// more to work out and to search than those of a palette of ramps, whose
// cells hold a few candidates each: a helper pays from a 128 x 128 picture.
// Judged from the cells of a few pixels spread over the picture (worked out
// here, as they would be anyway).
constexpr size_t kLeastCrowdedPixelsForHelper = size_t{1} << 14;
constexpr size_t kSampledPixels = 16;
constexpr uint32_t kLeastSampledGroups = 3 * kSampledPixels / 2;

bool CrowdedAround(const SourceImage& image, const CellSearch& search) {
  uint32_t groups = 0;
  for (size_t k = 0; k < kSampledPixels; ++k) {
    const uint32_t color = image.pixels[(2 * k + 1) * image.pixels.size() / (2 * kSampledPixels)];
    groups += search.GroupsAt((color >> 16) & 255, (color >> 8) & 255, color & 255);
  }
  return groups >= kLeastSampledGroups;
}

// How the rows of level 0 are shared among this thread and its helpers:
// the first pixel each helper encodes from (a helper's rows run to the next
// one's first, the last to the end).  This thread encodes the rows above
// the first helper's and levels 1-3 (a third as many cells again, each the
// mean of several pixels: about five eighths of level 0's work), so that
// every thread has about as much to do; with three threads or more, this
// one encodes levels 1-3 alone.  No helper for a run with no idle
// processor or a small picture (a thread's start costs more than its share),
// smaller for a crowded palette.
std::vector<size_t> HelperStarts(const SourceImage& image, const ColorMapping& mapping,
                                 unsigned threads) {
  const size_t pixels = image.pixels.size(), width = size_t(image.width);
  const size_t rows = size_t(image.height);
  size_t helpers = threads > 1 ? threads - 1 : 0;
  const CellSearch* search = mapping.cellSearch();
  const bool crowded = helpers > 0 && search != nullptr && pixels >= kLeastCrowdedPixelsForHelper &&
                       CrowdedAround(image, *search);
  helpers = std::min(helpers, pixels / (crowded ? kLeastCrowdedPixelsForHelper : kLeastPixelsForHelper));
  helpers = std::min(helpers, rows / 2);
  std::vector<size_t> starts;
  if (helpers == 0) return starts;
  // This thread's share of level 0: the whole work (26 sixteenths of level
  // 0) over the threads, less its levels 1-3 (10 sixteenths), at least none.
  const size_t threadsAtWork = helpers + 1;
  const size_t ownRows =
      26 > 10 * threadsAtWork ? rows * (26 - 10 * threadsAtWork) / (16 * threadsAtWork) : 0;
  const size_t first = std::min(rows, (ownRows + 1) / 2 * 2);
  const size_t shared = rows - first;
  for (size_t h = 0; h < helpers; ++h) {
    const size_t row = first + shared * h / helpers / 2 * 2;
    if (starts.empty() || row * width > starts.back()) starts.push_back(row * width);
  }
  return starts;
}

}  // namespace

bool EncodeWalLevels(const SourceImage& image, const ColorMapping& mapping,
                     uint32_t alphaThreshold, ByteBuffer& levels, unsigned threads, uint32_t shrink) {
  levels.clear();
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != uint64_t(image.width) * uint64_t(image.height)) {
    return false;
  }
  if (shrink > 1) {
    const int32_t width = image.width / int32_t(shrink), height = image.height / int32_t(shrink);
    if (width < 1 || height < 1) return false;
    ResizeDiscarding(levels, size_t(WalLevelsBytes(width, height)));
    mapping.Visit(alphaThreshold > 0, [&](const auto& mapper) {
      EncodeShrunk(image, shrink, alphaThreshold, mapper, levels.data());
    });
    return true;
  }
  ResizeDiscarding(levels, size_t(WalLevelsBytes(image.width, image.height)));
  uint8_t* const out = levels.data();
  const size_t end = image.pixels.size();
  // With a threshold, index 255 means transparent and nothing else.
  const bool keepTransparent = alphaThreshold > 0;
  // Level 0's lower rows on helpers, each its band, while this thread does
  // the upper rows and levels 1-3; the bytes are the same.
  const std::vector<size_t> starts = HelperStarts(image, mapping, threads);
  std::vector<WorkerThread> helpers(starts.size());
  std::vector<bool> helped(starts.size(), false);
  const auto band = [&](size_t h) {
    const size_t from = starts[h], to = h + 1 < starts.size() ? starts[h + 1] : end;
    mapping.Visit(keepTransparent, [&](const auto& mapper) {
      EncodeLevelZero(image, from, to, alphaThreshold, mapper, out + from);
    });
  };
  for (size_t h = 0; h < starts.size(); ++h) helped[h] = helpers[h].Start([&band, h] { band(h); });
  mapping.Visit(keepTransparent, [&](const auto& mapper) {
    EncodeAll(image, mapper, alphaThreshold, starts.empty() ? end : starts.front(), out);
  });
  // A helper that could not start, or failed (no room for a cell's
  // candidates), leaves its rows to this thread.
  for (size_t h = 0; h < starts.size(); ++h) {
    if (!helped[h] || helpers[h].Join() != nullptr) band(h);
  }
  return true;
}

}  // namespace kaltex
