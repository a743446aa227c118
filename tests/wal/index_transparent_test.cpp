// Index 255 is kept for transparent texels under an alpha threshold: an
// opaque texel whose nearest colour is entry 255 takes the nearest of the
// others, in every lookup the encoder is given (plain search, the prepared
// searches, both tables).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/wal_reference.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

using support::ColourAt255;
using walref::Filled;
using walref::Rgb;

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

}  // namespace
