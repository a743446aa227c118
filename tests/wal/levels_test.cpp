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

// A table of random answers: the encoder must take every answer from it.
std::shared_ptr<const ConversionTable> RandomTable(uint32_t size, uint32_t seed) {
  auto table = std::make_shared<ConversionTable>();
  std::minstd_rand rng(seed);
  table->entries.resize(size);
  for (auto& entry : table->entries) entry = uint8_t(rng() >> 8);
  return table;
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
  struct Mapped {
    Palette palette;
    MappingKind kind;
    std::shared_ptr<const ConversionTable> table;
  };
  static const Mapped mappings[] = {
      {walref::SpreadPalette(), MappingKind::Rule, nullptr},
      {walref::SpreadPalette(), MappingKind::SearchLists, nullptr},
      {Shuffled(), MappingKind::SearchLists, nullptr},
      {walref::SpreadPalette(), MappingKind::FullTable, RandomTable(FULL_TABLE_SIZE, 1)},
      {walref::SpreadPalette(), MappingKind::ReducedTable, RandomTable(REDUCED_TABLE_SIZE, 2)}};
  for (const Mapped& mapped : mappings) {
    const ColorMapping mapping = walref::MappingOf(mapped.palette, mapped.kind, mapped.table);
    ASSERT_EQ(mapping.kind(), mapped.kind);
    ByteBuffer fast;
    ASSERT_TRUE(EncodeWalLevels(image, mapping, c.threshold, fast));
    EXPECT_EQ(fast, walref::Levels(image, mapped.palette, c.threshold, mapped.table.get()))
        << "mapping " << int(mapped.kind);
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

// Textures 1/n the size of their images: level k is the exact mean of
// blocks of n * 2^k pixels, mapped as at full size, whatever is left over.
TEST(WalLevels, ShrunkTexturesAreTheMeansOfLargerBlocks) {
  const struct {
    int width, height, shrink;
    uint32_t threshold;
  } cases[] = {{256, 256, 4, 0}, {256, 256, 2, 128}, {1024, 512, 16, 0}, {301, 197, 8, 100},
               {131, 67, 4, 255}, {128, 128, 16, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " / " + std::to_string(c.shrink));
    const SourceImage image = walref::RandomImage(c.width, c.height, 11u + uint32_t(c.width), c.shrink % 8 == 0);
    for (const MappingKind kind : {MappingKind::Rule, MappingKind::SearchLists, MappingKind::FullTable}) {
      const auto table = kind == MappingKind::FullTable ? RandomTable(FULL_TABLE_SIZE, 5) : nullptr;
      const ColorMapping mapping = walref::MappingOf(walref::SpreadPalette(), kind, table);
      ByteBuffer levels;
      ASSERT_TRUE(EncodeWalLevels(image, mapping, c.threshold, levels, 1, uint32_t(c.shrink)));
      const int32_t width = c.width / c.shrink, height = c.height / c.shrink;
      EXPECT_EQ(levels.size(), WalLevelsBytes(width, height));
      EXPECT_EQ(levels, walref::Levels(image, walref::SpreadPalette(), c.threshold, table.get(), c.shrink))
          << "mapping " << int(kind);
    }
  }
  // A picture of one colour gives that colour's texture at the smaller size.
  const SourceImage one = walref::Filled(256, 256, support::Rgb(10, 20, 30));
  ByteBuffer levels;
  ASSERT_TRUE(EncodeWalLevels(one, walref::MappingOf(walref::SpreadPalette(), MappingKind::Rule), 0, levels, 1, 4));
  EXPECT_EQ(levels, walref::Levels(walref::Filled(64, 64, support::Rgb(10, 20, 30)), walref::SpreadPalette(), 0));
}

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
  ByteBuffer levels(5, 1);
  EXPECT_FALSE(EncodeWalLevels(image, ColorMapping(), 0, levels));
  EXPECT_TRUE(levels.empty());
}

}  // namespace

namespace {

// The mapping chosen for little work (the cell search) and for much (the
// whole table built in memory), and the search it falls back on
// when what was built for it is given back, encode the very bytes of the
// plain rule.
TEST(WalLevels, MappingForEveryAmountOfWorkGivesTheRulesBytes) {
  const SourceImage image = walref::RandomImage(64, 48, 9, false);
  const Palette palette = walref::SpreadPalette();
  for (uint32_t threshold : {0u, 128u}) {
    const ByteBuffer rule = walref::Levels(image, palette, threshold);
    for (uint64_t texels : {uint64_t{0}, WHOLE_TABLE_TEXELS - 1, WHOLE_TABLE_TEXELS,
                            uint64_t{5000} * 4096}) {
      MappingNeeds needs;
      needs.texels = texels;
      needs.threads = 2;
      needs.transparentIndex = threshold > 0;
      const ColorMapping mapping = ChooseColorMapping(palette, needs);
      const bool batch = texels >= WHOLE_TABLE_TEXELS;
      EXPECT_EQ(mapping.kind(), batch ? MappingKind::FullTable : MappingKind::CellSearch) << texels;
      EXPECT_TRUE(mapping.holdsBuiltTables());
      if (threshold > 0) {
        EXPECT_EQ(mapping.opaqueKind(), batch ? MappingKind::SearchLists : MappingKind::CellSearch);
      }
      ByteBuffer levels;
      ASSERT_TRUE(EncodeWalLevels(image, mapping, threshold, levels));
      EXPECT_EQ(levels, rule) << texels << " texels, threshold " << threshold;
      // Lighter and lighter, down to what holds nothing built: a table gives
      // way to the cell search, the cell search to the lists, the lists to
      // the rule.
      ColorMapping lighter = mapping;
      for (const MappingKind next :
           {MappingKind::CellSearch, MappingKind::SearchLists, MappingKind::Rule}) {
        if (lighter.kind() == next) continue;
        lighter = lighter.WithoutBuiltTables();
        EXPECT_EQ(lighter.kind(), next) << texels;
        EXPECT_EQ(lighter.cellSearch() != nullptr, next == MappingKind::CellSearch);
        ASSERT_TRUE(EncodeWalLevels(image, lighter, threshold, levels));
        EXPECT_EQ(levels, rule) << "after " << texels << " texels, threshold " << threshold;
      }
      EXPECT_FALSE(lighter.holdsBuiltTables());
      EXPECT_EQ(lighter.WithoutBuiltTables().kind(), MappingKind::Rule);
    }
  }
}

// A large picture's level 0 is shared among helpers, each its band of rows,
// for any palette and mapping: the bytes are those of one thread (and a
// small picture's, helped where the palette is crowded, as this one is, the
// plain rule's), for an even and an odd height, with and without a
// threshold (a palette on three lines through colour space, whose cells hold
// long candidate lists, and a full table).
TEST(WalLevels, RowsSharedAmongHelpersGiveTheRulesBytes) {
  std::vector<uint32_t> colors;
  for (uint32_t j = 0; j < 256; ++j) {
    const uint32_t red = (35 * j + 13) & 255;
    colors.push_back(red << 16 | ((red + 97) & 255) << 8 | ((red + 194) & 255));
  }
  const Palette palette = support::MakePalette(colors);
  const SourceImage images[] = {walref::RandomImage(1024, 600, 21, true),
                                walref::RandomImage(1000, 607, 22, true),
                                walref::RandomImage(200, 131, 23, true)};
  for (uint32_t threshold : {0u, 128u}) {
    for (uint64_t texels : {uint64_t{0}, WHOLE_TABLE_TEXELS}) {
      MappingNeeds needs;
      needs.transparentIndex = threshold > 0;
      needs.texels = texels;
      const ColorMapping mapped = ChooseColorMapping(palette, needs);
      for (const SourceImage& image : images) {
        const bool small = image.width < 512;
        ByteBuffer alone;
        if (small) {
          alone = walref::Levels(image, palette, threshold);
        } else {
          ASSERT_TRUE(EncodeWalLevels(image, mapped, threshold, alone, 1));
        }
        for (unsigned threads : {2u, 3u, 8u}) {
          // Bytes no row is encoded to, so that a row left out shows.
          ByteBuffer levels(alone.size(), 0xA5);
          ASSERT_TRUE(EncodeWalLevels(image, mapped, threshold, levels, threads));
          EXPECT_TRUE(levels == alone) << image.height << " rows, " << threads
                                       << " threads, threshold " << threshold << ", kind "
                                       << int(mapped.kind());
        }
      }
    }
  }
}

}  // namespace
