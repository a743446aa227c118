// The plain nearest-colour rule, entry by entry.  It is the reference that
// every faster path must match byte for byte.
#include <algorithm>

#include "palette/palette.h"

namespace kaltex {

namespace {

// Finds the nearest palette entry by a linear scan, and fills a table by running that scan for
// each entry's colour. Both public searches share NearestAmong and differ only in how many leading
// entries they admit. The count is the smaller of palette.count and the colours stored, so an
// oversized count cannot read past the vector.
int32_t EntryCount(const Palette& palette) {
  return std::min<int32_t>(palette.count, static_cast<int32_t>(palette.colors.size()));
}

// Smallest squared distance over entries 0..count-1, lowest index on ties.
uint8_t NearestAmong(const Palette& palette, int32_t count, uint32_t red, uint32_t green,
                     uint32_t blue) {
  int64_t best = INT64_MAX;
  uint8_t winner = 0;
  for (int32_t j = 0; j < count; ++j) {
    uint32_t color = palette.colors[j];
    int64_t dr = static_cast<int64_t>(red) - ((color >> 16) & 255);
    int64_t dg = static_cast<int64_t>(green) - ((color >> 8) & 255);
    int64_t db = static_cast<int64_t>(blue) - (color & 255);
    int64_t distance = dr * dr + dg * dg + db * db;
    // Strictly smaller, so at equal distance the lower index stays; with no entries the answer is
    // 0.
    if (distance < best) {
      best = distance;
      winner = static_cast<uint8_t>(j);
    }
  }
  return winner;
}

}  // namespace

uint8_t NearestColorByRule(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue) {
  return NearestAmong(palette, EntryCount(palette), red, green, blue);
}

uint8_t NearestOpaqueColorByRule(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue) {
  return NearestAmong(palette, std::min<int32_t>(EntryCount(palette), TRANSPARENT_INDEX), red,
                      green, blue);
}

void TableEntryColor(uint32_t tableSize, uint32_t entry, uint32_t& red, uint32_t& green,
                     uint32_t& blue) {
  // Five bits per channel, blue lowest, scaled by 15: entry 1057 is levels 1, 1, 1 and gives 15,
  // 15, 15. Bit 15 is ignored, and level 31 gives 465, beyond the 8-bit range.
  if (tableSize == REDUCED_TABLE_SIZE) {
    red = 15 * ((entry >> 10) & 31);
    green = 15 * ((entry >> 5) & 31);
    blue = 15 * (entry & 31);
  } else {
    red = (entry >> 16) & 255;
    green = (entry >> 8) & 255;
    blue = entry & 255;
  }
}

void BuildConversionTableByRule(const Palette& palette, uint32_t tableSize, uint8_t* table) {
  for (uint32_t i = 0; i < tableSize; ++i) {
    uint32_t red, green, blue;
    TableEntryColor(tableSize, i, red, green, blue);
    table[i] = NearestColorByRule(palette, red, green, blue);
  }
}

}  // namespace kaltex
