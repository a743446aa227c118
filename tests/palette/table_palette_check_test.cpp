// A conversion table is checked against the palette it is used with: a
// table made for another palette, or damaged, is told apart from a good one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "support/wal_reference.h"

using namespace kaltex;

namespace {

Palette RandomPalette(uint32_t seed) {
  Palette palette;
  std::mt19937 random(seed);
  for (int i = 0; i < 256; ++i) palette.colors.push_back(random() & 0xFFFFFF);
  palette.count = 256;
  return palette;
}

ConversionTable TableFor(const Palette& palette, uint32_t size) {
  return *walref::TableFor(palette, size);
}

struct CheckCase {
  const char* name;
  uint32_t size;
};

class TableCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TableCheck, FitsItsOwnPaletteOnly) {
  const uint32_t size = GetParam().size;
  const Palette spread = walref::SpreadPalette();
  const ConversionTable table = TableFor(spread, size);
  EXPECT_TRUE(TableMatchesPalette(spread, table));
  EXPECT_FALSE(TableMatchesPalette(RandomPalette(1), table));

  // The same colours in another order.
  Palette reversed = spread;
  std::reverse(reversed.colors.begin(), reversed.colors.end());
  EXPECT_FALSE(TableMatchesPalette(reversed, table));

  // One colour moved elsewhere, all others kept.
  Palette moved = spread;
  moved.colors[77] = walref::Rgb(1, 2, 3, 0);
  EXPECT_FALSE(TableMatchesPalette(moved, table));

  // A table of nothing but zeros.
  ConversionTable zeros;
  zeros.entries.assign(size, 0);
  EXPECT_FALSE(TableMatchesPalette(spread, zeros));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TableCheck,
                         ::testing::Values(CheckCase{"Full", FULL_TABLE_SIZE},
                                           CheckCase{"Reduced", REDUCED_TABLE_SIZE}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           return std::string(info.param.name);
                         });

// Colours that occur twice map to their lower index, which is a colour of
// its own: such a palette's table passes.
TEST(TableCheck, RepeatedColoursPass) {
  Palette palette = walref::SpreadPalette();
  for (size_t i = 200; i < 256; ++i) palette.colors[i] = palette.colors[i - 100];
  EXPECT_TRUE(TableMatchesPalette(palette, TableFor(palette, FULL_TABLE_SIZE)));
  EXPECT_TRUE(TableMatchesPalette(palette, TableFor(palette, REDUCED_TABLE_SIZE)));
}

// The reduced table is compared whole, its unreachable entries included.
TEST(TableCheck, ReducedTableIsComparedEntryByEntry) {
  const Palette palette = walref::SpreadPalette();
  for (uint32_t entry : {0u, 1234u, 32767u, 32768u + 99u, 65535u}) {
    ConversionTable table = TableFor(palette, REDUCED_TABLE_SIZE);
    table.entries[entry] = uint8_t(table.entries[entry] + 1);
    EXPECT_FALSE(TableMatchesPalette(palette, table)) << entry;
  }
}

// Every entry of a full table is looked at: one entry changed anywhere, in
// a box of one answer or on a border between answers, fails the check.
TEST(TableCheck, FullTableIsComparedEntryByEntry) {
  for (const Palette& palette : {walref::SpreadPalette(), RandomPalette(7)}) {
    ConversionTable table = TableFor(palette, FULL_TABLE_SIZE);
    ASSERT_TRUE(TableMatchesPalette(palette, table));
    std::mt19937 random(99);
    for (int i = 0; i < 24; ++i) {
      const uint32_t entry = random() & (FULL_TABLE_SIZE - 1);
      const uint8_t kept = table.entries[entry];
      table.entries[entry] = uint8_t(kept ^ (1u << (i % 8)));
      EXPECT_FALSE(TableMatchesPalette(palette, table)) << entry;
      table.entries[entry] = kept;
    }
    // The corners of colour space.
    for (uint32_t entry : {0u, FULL_TABLE_SIZE - 1, 0xFF0000u, 0x00FF00u, 0x0000FFu}) {
      const uint8_t kept = table.entries[entry];
      table.entries[entry] = uint8_t(kept + 1);
      EXPECT_FALSE(TableMatchesPalette(palette, table)) << entry;
      table.entries[entry] = kept;
    }
  }
}

// A palette with one colour moved by 11 on one channel: its table differs
// only near that colour, and the check finds it.
TEST(TableCheck, OneColourMovedALittleFails) {
  Palette palette = walref::SpreadPalette();
  const ConversionTable table = TableFor(palette, FULL_TABLE_SIZE);
  Palette moved = palette;
  const uint32_t c = moved.colors[15];
  moved.colors[15] = (c & 0xFF00FFFF) | (((c >> 16 & 255) > 127 ? (c >> 16 & 255) - 11 : (c >> 16 & 255) + 11) << 16);
  moved = moved;
  ConversionTable exact = TableFor(moved, FULL_TABLE_SIZE);
  ASSERT_NE(exact.entries, table.entries);
  EXPECT_FALSE(TableMatchesPalette(moved, table));
  EXPECT_TRUE(TableMatchesPalette(moved, exact));
}

// In a full table every palette colour's own entry is looked at.
TEST(TableCheck, FullTableEntryOfAPaletteColourIsChecked) {
  const Palette palette = walref::SpreadPalette();
  ConversionTable table = TableFor(palette, FULL_TABLE_SIZE);
  const uint32_t colour = palette.colors[123] & 0xFFFFFF;
  table.entries[colour] = uint8_t(table.entries[colour] + 1);
  EXPECT_FALSE(TableMatchesPalette(palette, table));
}

TEST(TableCheck, NoTableOrNoPaletteNeverMatches) {
  const Palette palette = walref::SpreadPalette();
  EXPECT_FALSE(TableMatchesPalette(palette, ConversionTable{}));
  ConversionTable odd;
  odd.entries.assign(100, 0);
  EXPECT_FALSE(TableMatchesPalette(palette, odd));
  EXPECT_FALSE(TableMatchesPalette(Palette{}, TableFor(palette, REDUCED_TABLE_SIZE)));
}

}  // namespace
