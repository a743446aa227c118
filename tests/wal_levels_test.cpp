// The fast level encoder gives exactly the bytes of the straightforward rule:
// box sums per cell and one palette lookup per output pixel.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/fixtures.h"
#include "support/wal_reference.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

Palette WithRandomTable(uint32_t size, uint32_t seed) {
  Palette p = walref::SpreadPalette();
  std::minstd_rand rng(seed);
  p.table.entries.resize(size);
  for (auto& entry : p.table.entries) entry = uint8_t(rng() >> 8);
  return p;
}

// With the candidate boxes that LoadPalette prepares for lookups.
Palette SearchReady(Palette p) {
  PreparePaletteSearch(p);
  return p;
}

// 256 colours in no order, some of them twice (ties: lowest index wins).
Palette Shuffled() {
  std::vector<uint32_t> colors;
  std::minstd_rand rng(99);
  for (int i = 0; i < 256; ++i) colors.push_back(i % 50 == 7 ? colors[size_t(i / 2)] : rng() & 0xFFFFFF);
  return support::MakePalette(colors);
}

struct LevelCase {
  int width;
  int height;
  bool smooth;
  uint32_t threshold;
};

class WalLevelsMatchRule : public ::testing::TestWithParam<LevelCase> {};

TEST_P(WalLevelsMatchRule, WithoutTableFullTableAndReducedTable) {
  const LevelCase c = GetParam();
  const SourceImage image = walref::RandomImage(c.width, c.height, 7u + uint32_t(c.width), c.smooth);
  static const Palette palettes[] = {walref::SpreadPalette(), SearchReady(walref::SpreadPalette()),
                                     SearchReady(Shuffled()), WithRandomTable(FULL_TABLE_SIZE, 1),
                                     WithRandomTable(REDUCED_TABLE_SIZE, 2)};
  for (const Palette& palette : palettes) {
    std::vector<uint8_t> fast;
    ASSERT_TRUE(EncodeWalLevels(image, palette, c.threshold, fast));
    EXPECT_EQ(fast, walref::Levels(image, palette, c.threshold)) << "table size " << palette.table.entries.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WalLevelsMatchRule,
                         ::testing::Values(LevelCase{16, 16, false, 0}, LevelCase{64, 32, true, 128},
                                           LevelCase{37, 21, false, 100},
                                           LevelCase{256, 256, false, 0},
                                           LevelCase{200, 120, true, 256},
                                           LevelCase{16, 40, false, 255}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           const LevelCase& c = info.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  (c.smooth ? "_smooth" : "_noise") + "_threshold" +
                                  std::to_string(c.threshold);
                         });

TEST(WalLevels, SizesFollowTheActualLevelSizes) {
  EXPECT_EQ(WalLevelBytes(16, 16, 0), 256u);
  EXPECT_EQ(WalLevelBytes(16, 16, 3), 4u);
  EXPECT_EQ(WalLevelBytes(18, 17, 1), 72u);
  EXPECT_EQ(WalLevelBytes(18, 17, 2), 16u);
  EXPECT_EQ(WalLevelBytes(18, 17, 3), 4u);
  EXPECT_EQ(WalLevelBytes(16, 16, 4), 0u);
  EXPECT_EQ(WalLevelBytes(0, 16, 0), 0u);
}

TEST(WalLevels, RefusesAnImageWhosePixelsDisagreeWithItsSize) {
  SourceImage image = walref::RandomImage(16, 16, 3, false);
  image.pixels.pop_back();
  std::vector<uint8_t> levels(5, 1);
  EXPECT_FALSE(EncodeWalLevels(image, walref::SpreadPalette(), 0, levels));
  EXPECT_TRUE(levels.empty());
}

}  // namespace

namespace {

// The table a run builds in memory, and the search it falls back on when that
// table's memory is given back, encode the very bytes of the plain rule.
TEST(WalLevels, MappingTableAndItsFallbackGiveTheRulesBytes) {
  const SourceImage image = walref::RandomImage(64, 48, 5, false);
  for (uint32_t threshold : {0u, 128u}) {
    Palette palette = walref::SpreadPalette();
    const std::vector<uint8_t> rule = walref::Levels(image, palette, threshold);
    PrepareMappingTable(palette, 2);
    ASSERT_TRUE(palette.table.IsFull());
    std::vector<uint8_t> levels;
    ASSERT_TRUE(EncodeWalLevels(image, palette, threshold, levels));
    EXPECT_EQ(levels, rule) << "table, threshold " << threshold;
    DropMappingTable(palette);
    EXPECT_TRUE(palette.table.empty());
    EXPECT_FALSE(palette.search.cells.empty());
    ASSERT_TRUE(EncodeWalLevels(image, palette, threshold, levels));
    EXPECT_EQ(levels, rule) << "search, threshold " << threshold;
  }
}

// The mapping chosen for a few images (the cell search) and for a large
// batch (the whole table) encode the very bytes of the plain rule.
TEST(WalLevels, MappingForEveryAmountOfWorkGivesTheRulesBytes) {
  const SourceImage image = walref::RandomImage(64, 48, 9, false);
  for (uint32_t threshold : {0u, 128u}) {
    for (size_t images : {size_t{1}, WHOLE_TABLE_IMAGES - 1, WHOLE_TABLE_IMAGES, size_t{5000}}) {
      Palette palette = walref::SpreadPalette();
      const std::vector<uint8_t> rule = walref::Levels(image, palette, threshold);
      PrepareColorMapping(palette, images, 2);
      EXPECT_EQ(palette.table.IsFull(), images >= WHOLE_TABLE_IMAGES) << images;
      EXPECT_EQ(palette.cellSearch != nullptr, images < WHOLE_TABLE_IMAGES) << images;
      std::vector<uint8_t> levels;
      ASSERT_TRUE(EncodeWalLevels(image, palette, threshold, levels));
      EXPECT_EQ(levels, rule) << images << " images, threshold " << threshold;
      DropMappingTable(palette);
      EXPECT_TRUE(palette.table.empty());
      EXPECT_EQ(palette.cellSearch, nullptr);
      ASSERT_TRUE(EncodeWalLevels(image, palette, threshold, levels));
      EXPECT_EQ(levels, rule) << "search after " << images << " images, threshold " << threshold;
    }
  }
}

// A palette whose entries lie on three lines through colour space: many
// entries are near every colour, the cells' candidate lists are long, and a
// run of one image encodes the lower rows of level 0 on a second thread.
// The bytes are the plain rule's, with and without that thread, for an even
// and an odd height.
TEST(WalLevels, LowerRowsOnASecondThreadGiveTheRulesBytes) {
  std::vector<uint32_t> colors;
  for (uint32_t j = 0; j < 256; ++j) {
    const uint32_t red = (35 * j + 13) & 255;
    colors.push_back(red << 16 | ((red + 97) & 255) << 8 | ((red + 194) & 255));
  }
  const SourceImage images[] = {walref::RandomImage(256, 192, 21, true),
                                walref::RandomImage(200, 131, 22, true)};
  for (const SourceImage& image : images) {
    for (uint32_t threshold : {0u, 128u}) {
      Palette palette = support::MakePalette(colors);
      const std::vector<uint8_t> rule = walref::Levels(image, palette, threshold);
      for (unsigned threads : {1u, 2u}) {
        Palette mapped = palette;
        PrepareColorMapping(mapped, 1, 1);
        ASSERT_NE(mapped.cellSearch, nullptr);
        EXPECT_GE(mapped.cellSearch->GroupsAt(128, 128, 128), 2u) << "a crowded palette";
        std::vector<uint8_t> levels;
        ASSERT_TRUE(EncodeWalLevels(image, mapped, threshold, levels, threads));
        EXPECT_EQ(levels, rule) << image.height << " rows, " << threads << " threads, threshold "
                                << threshold;
      }
    }
  }
}

}  // namespace
