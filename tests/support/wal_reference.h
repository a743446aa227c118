// A small, deliberately plain .wal encoder for the tests: box sums channel by
// channel, a full palette search per output pixel, the header byte by byte.
// It shares nothing with the program's encoder but the record types.
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "intake/intake.h"
#include "palette/palette.h"
#include "wal/wal.h"
#include "support/fixtures.h"

using namespace kaltex;

namespace walref {

using support::Rgb;

// Plain search over the first `entries` colours (all of them by default):
// smallest squared distance, lowest index on ties.
inline uint8_t SearchPalette(const Palette& palette, uint32_t r, uint32_t g, uint32_t b,
                             int entries = 256) {
  int best = 0;
  long bestDistance = -1;
  for (int j = 0; j < palette.count && j < entries; ++j) {
    const uint32_t c = palette.colors[size_t(j)];
    const long dr = long((c >> 16) & 255) - long(r);
    const long dg = long((c >> 8) & 255) - long(g);
    const long db = long(c & 255) - long(b);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = j;
    }
  }
  return uint8_t(best);
}

// The table's entry for a colour when there is a table, else the search.
inline uint8_t Lookup(const Palette& palette, const ConversionTable* table, uint32_t r, uint32_t g,
                      uint32_t b) {
  const size_t size = table != nullptr ? table->entries.size() : 0;
  if (size == 16777216u) return table->entries[r * 65536 + g * 256 + b];
  if (size == 65536u) return table->entries[(r / 15) * 1024 + (g / 15) * 32 + b / 15];
  return SearchPalette(palette, r, g, b);
}

// All four levels, level 0 first, each from the top row of the picture (the
// image's first stored row) down; rows and columns left over at the bottom
// and right are not used.  With a threshold above 0, index 255 is kept for
// transparent cells: an opaque cell whose lookup gives 255 takes the nearest
// of entries 0..254 instead.  Colours are looked up in table when one is
// given, else searched in the palette.  With shrink, the texture is 1/shrink
// the image's size: level k averages blocks of shrink * 2^k pixels a side.
inline ByteBuffer Levels(const SourceImage& image, const Palette& palette, uint32_t threshold,
                         const ConversionTable* table = nullptr, int shrink = 1) {
  ByteBuffer out;
  for (int level = 0; level < 4; ++level) {
    const int m = shrink << level;
    const uint32_t n = uint32_t(m * m);
    for (int k = 0; k < image.height / m; ++k) {
      for (int c = 0; c < image.width / m; ++c) {
        uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
        for (int y = k * m; y < k * m + m; ++y) {
          for (int x = c * m; x < c * m + m; ++x) {
            const uint32_t p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            sa += p >> 24;
            sr += (p >> 16) & 255;
            sg += (p >> 8) & 255;
            sb += p & 255;
          }
        }
        if (sa / n < threshold) {
          out.push_back(255);
          continue;
        }
        uint8_t index = Lookup(palette, table, sr / n, sg / n, sb / n);
        if (threshold > 0 && index == 255) index = SearchPalette(palette, sr / n, sg / n, sb / n, 255);
        out.push_back(index);
      }
    }
  }
  return out;
}

// Appends v as four little-endian bytes.
inline void PutLe(std::string& s, uint32_t v) { support::PutLe32(s, s.size(), v); }

inline void PutName(std::string& s, const std::string& name) {
  std::string field = name;
  field.resize(32, '\0');
  s += field;
}

// Surface flags, content flags and value of a header.
struct Surface {
  uint32_t flags = 0;
  uint32_t contents = 0;
  uint32_t value = 0;
};

// The whole file: header with offsets from the actual level sizes, then levels.
inline std::string File(const std::string& name, const std::string& next, const SourceImage& image,
                        const ByteBuffer& levels, const Surface& surface = Surface{}) {
  std::string s;
  PutName(s, name);
  PutLe(s, uint32_t(image.width));
  PutLe(s, uint32_t(image.height));
  uint32_t offset = 100;
  for (int level = 0; level < 4; ++level) {
    PutLe(s, offset);
    offset += uint32_t((image.width >> level) * (image.height >> level));
  }
  PutName(s, next);
  PutLe(s, surface.flags);
  PutLe(s, surface.contents);
  PutLe(s, surface.value);
  s.append(levels.begin(), levels.end());
  return s;
}

// A palette of 256 spread colours: a 6 x 7 x 6 cube and a grey ramp.
inline Palette SpreadPalette() {
  Palette p;
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t g = 0; g < 7; ++g)
      for (uint32_t b = 0; b < 6; ++b) p.colors.push_back(Rgb(r * 51, g * 42, b * 51, 0));
  for (uint32_t i = 0; p.colors.size() < 256; ++i) p.colors.push_back(Rgb(i * 19 + 7, i * 19 + 7, i * 19 + 7, 0));
  p.count = 256;
  return p;
}

// A conversion table of size entries built for the palette.
inline std::shared_ptr<const ConversionTable> TableFor(const Palette& palette, uint32_t size) {
  auto table = std::make_shared<ConversionTable>();
  table->entries.resize(size);
  BuildConversionTable(palette, size, table->entries.data());
  return table;
}

// A mapping of the given kind for the palette, with the nearest of entries
// 0..254 found as opaqueKind says; table, when given, is the table kinds'.
inline ColorMapping MappingOf(const Palette& palette, MappingKind kind,
                              std::shared_ptr<const ConversionTable> table = nullptr,
                              MappingKind opaqueKind = MappingKind::SearchLists) {
  MappingNeeds needs;
  needs.transparentIndex = true;
  needs.table = std::move(table);
  return MakeColorMapping(palette, kind, opaqueKind, needs);
}

// Plans, encodes (colours by the rule) and writes one texture with the
// writer's own steps; the status of the first step that fails.
inline Status WriteTexture(const SourceImage& image, const std::string& target,
                           const Palette& palette, uint32_t threshold) {
  std::string folder, file;
  SplitPath(target, folder, file);
  FolderListings listings;
  WalPlan plan;
  Status status = PlanWalTexture(image.width, image.height, target, folder, listings, plan);
  if (!status.ok()) return status;
  ByteBuffer levels;
  const ColorMapping mapping = MappingOf(palette, MappingKind::Rule, nullptr, MappingKind::Rule);
  if (!EncodeWalLevels(image, mapping, threshold, levels)) {
    return WriteFailure(plan.path, Reason::Damaged);
  }
  WalWrite write(plan, std::move(levels));
  return write.Finish();
}

// A picture of one colour.
inline SourceImage Filled(int width, int height, uint32_t color) {
  SourceImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height), color);
  return image;
}

inline SourceImage RandomImage(int width, int height, uint32_t seed, bool smooth) {
  SourceImage image;
  image.width = width;
  image.height = height;
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t noise = rng();
      image.pixels.push_back(smooth ? Rgb(uint32_t(x * 255 / width), uint32_t(y * 255 / height),
                                          (noise & 7) + 100, uint32_t(x + y) & 255)
                                    : noise);
    }
  }
  return image;
}

}  // namespace walref
