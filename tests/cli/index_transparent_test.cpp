// Index 255 is kept for transparent texels under an alpha threshold: an
// opaque texel whose nearest colour is entry 255 takes the nearest of the
// others, in every lookup (plain search, the prepared search, both tables),
// in-process and through the real program.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/wal_reference.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

using walref::Filled;
using walref::Rgb;

// A palette whose entry 255 is exactly the colour of the opaque texels, and
// whose next best entries tie (the lower one must win).  The colour lies on
// the reduced table's grid, so that table answers 255 for it too.
Palette ColourAt255() {
  return support::PaletteWith(
      {{255, Rgb(195, 90, 45, 0)}, {40, Rgb(197, 90, 45, 0)}, {30, Rgb(193, 90, 45, 0)}});
}

// The mapping is made inside the test, not when the cases are listed: every
// run of the test program lists them all.
struct AlphaCase {
  const char* name;
  MappingKind kind;
  MappingKind opaqueKind;
};

class OpaqueTexels : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(OpaqueTexels, OpaqueTexelsNeverGet255UnderAThreshold) {
  const AlphaCase c = GetParam();
  const Palette palette = ColourAt255();
  std::shared_ptr<const ConversionTable> table;
  if (c.kind == MappingKind::FullTable) table = walref::TableFor(palette, FULL_TABLE_SIZE);
  if (c.kind == MappingKind::ReducedTable) table = walref::TableFor(palette, REDUCED_TABLE_SIZE);
  const ColorMapping mapping = walref::MappingOf(palette, c.kind, table, c.opaqueKind);
  ASSERT_EQ(mapping.kind(), c.kind);
  ASSERT_EQ(mapping.opaqueKind(), c.opaqueKind);
  // Left half clear, right half opaque in the colour of entry 255.
  SourceImage image = Filled(16, 16, Rgb(195, 90, 45));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) image.pixels[size_t(y * 16 + x)] = Rgb(195, 90, 45, 0);
  ByteBuffer levels;
  ASSERT_TRUE(EncodeWalLevels(image, mapping, 128, levels));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(levels[size_t(y * 16 + x)], x < 8 ? 255 : 30) << x << "," << y;
    }
  }
  EXPECT_EQ(levels, walref::Levels(image, palette, 128, table.get()));
  // Without a threshold all 256 entries are used as before.
  ASSERT_TRUE(EncodeWalLevels(image, mapping, 0, levels));
  EXPECT_EQ(std::vector<uint8_t>(levels.begin(), levels.begin() + 256), std::vector<uint8_t>(256, 255));
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, OpaqueTexels,
    ::testing::Values(AlphaCase{"PlainSearch", MappingKind::Rule, MappingKind::Rule},
                      AlphaCase{"BoxSearch", MappingKind::SearchLists, MappingKind::SearchLists},
                      AlphaCase{"CellSearch", MappingKind::CellSearch, MappingKind::CellSearch},
                      AlphaCase{"FullTable", MappingKind::FullTable, MappingKind::Rule},
                      AlphaCase{"ReducedTable", MappingKind::ReducedTable, MappingKind::Rule}),
    [](const ::testing::TestParamInfo<AlphaCase>& info) { return std::string(info.param.name); });

TEST(IndexTransparent, NearestOpaqueColorSkipsOnly255) {
  const Palette palette = ColourAt255();
  const ColorMapping mapping = walref::MappingOf(palette, MappingKind::Rule, nullptr, MappingKind::Rule);
  EXPECT_EQ(NearestColorByRule(palette, 195, 90, 45), 255);
  EXPECT_EQ(mapping.Index(195, 90, 45), 255);
  EXPECT_EQ(mapping.Index(195, 90, 45, true), 30);
  EXPECT_EQ(mapping.OpaqueIndex(197, 90, 45), 40);
  EXPECT_EQ(mapping.OpaqueIndex(0, 0, 0), 0);
}

// The prepared search over entries 0..254 (the lists for a batch, the cell
// search for a few images) answers as the plain rule does, for palettes with
// repeated colours and with entry 255 anywhere.
TEST(IndexTransparent, OpaqueSearchMatchesThePlainRule) {
  std::mt19937 random(31);
  for (int round = 0; round < 4; ++round) {
    Palette palette;
    for (int i = 0; i < 256; ++i) {
      palette.colors.push_back(i % 9 == 4 && i > 0 ? palette.colors[size_t(i / 3)] : random() & 0xFFFFFF);
    }
    palette.count = 256;
    // Without an alpha threshold nothing is prepared for entries 0..254.
    MappingNeeds plain;
    plain.images = WHOLE_TABLE_IMAGES;
    EXPECT_EQ(MakeColorMapping(palette, MappingKind::Rule, MappingKind::SearchLists, plain).opaqueKind(),
              MappingKind::Rule);
    // Rounds 0 and 1 the search lists (a batch), 2 and 3 the cell search (a
    // few images).
    MappingNeeds needs;
    needs.images = round < 2 ? WHOLE_TABLE_IMAGES : 1;
    needs.threads = 2;
    needs.transparentIndex = true;
    const ColorMapping mapping = ChooseColorMapping(palette, needs);
    ASSERT_EQ(mapping.opaqueKind(), round < 2 ? MappingKind::SearchLists : MappingKind::CellSearch);
    for (int n = 0; n < 20000; ++n) {
      const uint32_t c = random();
      const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      ASSERT_EQ(mapping.OpaqueIndex(r, g, b), NearestOpaqueColorByRule(palette, r, g, b))
          << r << "," << g << "," << b;
      ASSERT_EQ(mapping.OpaqueIndex(r, g, b), walref::SearchPalette(palette, r, g, b, 255));
    }
    // Every palette colour: its own lowest index, and entry 255's colour the
    // nearest other one.
    for (int j = 0; j < 256; ++j) {
      const uint32_t c = palette.colors[size_t(j)];
      EXPECT_EQ(mapping.OpaqueIndex((c >> 16) & 255, (c >> 8) & 255, c & 255),
                walref::SearchPalette(palette, (c >> 16) & 255, (c >> 8) & 255, c & 255, 255));
    }
  }
}

// The shipped palette's last colour, opaque on the right, clear on the left.
uint32_t Colour255Right(unsigned x, unsigned) {
  static const uint32_t c255 = support::ActColor(ShippedAct(), 255);
  return x < 8 ? c255 : 0xFF000000u | c255;
}

TEST(IndexTransparent, OpaqueColourOf255IsNeverWrittenAs255) {
  TempDir dir;
  dir.Write("pal.act", ShippedAct());
  dir.Write("img/glass.tga", support::Tga(16, 16, Colour255Right));
  for (const std::vector<std::string>& table :
       {std::vector<std::string>{}, std::vector<std::string>{"-LookUp", "full.dat"},
        std::vector<std::string>{"-LookUp", "reduced.dat", "-Set16"}}) {
    std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "img", "-SetAlpha", "128",
                                     "-Replace"};
    args.insert(args.end(), table.begin(), table.end());
    const RunResult run = RunKaltex(args, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string wal = ReadFileBytes(dir / "img/glass.wal");
    ASSERT_EQ(wal.size(), 440u) << run.out;
    for (int level = 0; level < 4; ++level) {
      const size_t half = size_t(8 >> level);
      for (const std::string& row : support::LevelRows(wal, level)) {
        EXPECT_EQ(row.substr(0, half), std::string(half, char(255))) << "level " << level;
        EXPECT_EQ(row.substr(half).find(char(255)), std::string::npos) << "level " << level;
      }
    }
    if (!table.empty()) continue;
    // Without a threshold the colour is index 255 like any other.
    const RunResult plain = RunKaltex({"-PALette", "pal.act", "-Folder", "img", "-Replace"}, dir.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.out;
    EXPECT_EQ(ReadFileBytes(dir / "img/glass.wal").substr(100, 16), std::string(16, char(255)));
  }
}

}  // namespace
