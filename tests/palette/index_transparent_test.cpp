// Index 255 is kept for transparent texels under an alpha threshold: the
// search for an opaque texel's colour passes over entry 255 and only it, the
// prepared searches over entries 0..254 as the plain rule does.
#include <gtest/gtest.h>

#include <random>

#include "palette/palette.h"
#include "support/fixtures.h"
#include "support/wal_reference.h"

using namespace kaltex;

namespace {

using support::ColourAt255;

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
    plain.texels = WHOLE_TABLE_TEXELS;
    EXPECT_EQ(MakeColorMapping(palette, MappingKind::Rule, MappingKind::SearchLists, plain).opaqueKind(),
              MappingKind::Rule);
    // Rounds 0 and 1 the search lists (much work), 2 and 3 the cell search
    // (little).
    MappingNeeds needs;
    needs.texels = round < 2 ? WHOLE_TABLE_TEXELS : 0;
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

}  // namespace
