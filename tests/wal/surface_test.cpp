// What a texture keeps and what its indices mean: the surface properties of
// the .wal it replaces and the rows it uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/wal_reference.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

using support::ReadLe32;
using walref::Rgb;

using walref::Filled;

using walref::WriteTexture;

// A well-formed 16 x 16 .wal with the given surface properties, from the
// tests' own encoder.
std::string OldWal(uint32_t flags, uint32_t contents, uint32_t value) {
  const SourceImage image = Filled(16, 16, Rgb(40, 80, 120));
  const Palette palette = walref::SpreadPalette();
  return walref::File("e1/water", "", image, walref::Levels(image, palette, 0),
                      walref::Surface{flags, contents, value});
}

// Overwrites four bytes in place, lowest byte first, so 16385 (0x4001) is stored as 01 40 00 00.
// The string must already reach past at + 3, since it is not grown here.
void PutLe(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 255);
}

TEST(WalSurface, ReplacingAWalKeepsItsFlagsContentsAndValue) {
  TempDir dir;
  const std::string target = dir.Write("textures/e1/water.wal", OldWal(0x30, 0x20, 77));
  // The new picture is 32 x 16 where the old texture was 16 x 16, so the comparison shows that
  // size and levels come from the new image and the three surface properties from the file being
  // replaced.
  const SourceImage image = walref::RandomImage(32, 16, 3, false);
  const Palette palette = walref::SpreadPalette();
  ASSERT_TRUE(WriteTexture(image, target, palette, 0).ok());
  EXPECT_EQ(ReadFileBytes(target),
            walref::File("e1/water", "", image, walref::Levels(image, palette, 0),
                         walref::Surface{0x30, 0x20, 77}));
}

struct OldFileCase {
  const char* name;
  std::string bytes;
  bool kept;
};

// Each patched case starts again from the same good 440-byte file (100 bytes of header, 340 of
// levels), so that a refusal has a single cause. The patched positions are the width at 32, the
// height at 36 and the four level offsets at 40, 44, 48 and 52.
std::vector<OldFileCase> OldFiles() {
  const std::string good = OldWal(8, 1, 300);
  std::vector<OldFileCase> cases;
  cases.push_back({"WellFormed", good, true});
  std::string s = good;
  PutLe(s, 32, 0);
  cases.push_back({"WidthZero", s, false});
  s = good;
  PutLe(s, 36, 16385);
  cases.push_back({"HeightOver16384", s, false});
  s = good;
  PutLe(s, 32, 16384);
  PutLe(s, 36, 16384);
  // Sides of exactly 16384 are accepted although 440 bytes cannot hold such a picture: the level
  // offsets still lie inside the file, and that is enough to keep the properties.
  cases.push_back({"SidesOf16384", s, true});
  s = good;
  PutLe(s, 52, uint32_t(good.size()) + 1);
  cases.push_back({"LastOffsetPastTheEnd", s, false});
  s = good;
  PutLe(s, 44, uint32_t(good.size()));
  // In a file of 440 bytes the last byte is at 439, so an offset equal to the size is already
  // outside.
  cases.push_back({"OffsetAtTheEnd", s, false});
  s = good;
  PutLe(s, 40, 99);
  cases.push_back({"OffsetInsideTheHeader", s, false});
  s = good;
  PutLe(s, 48, 0xFFFFFFFFu);
  cases.push_back({"HugeOffset", s, false});
  cases.push_back({"ShorterThanAHeader", good.substr(0, 99), false});
  // The header is complete here, but the first level offset is 100, which is also the length of
  // the file.
  cases.push_back({"HeaderOnly", good.substr(0, 100), false});
  // Long enough for a header, so the refusal has to come from the fields: the width reads as
  // 0x78787878.
  cases.push_back({"NotAWal", std::string(5000, 'x'), false});
  return cases;
}

class WalSurfaceFromOldFile : public ::testing::TestWithParam<OldFileCase> {};

TEST_P(WalSurfaceFromOldFile, CarriedOverOnlyFromAHeaderThatReadsAsAWal) {
  const OldFileCase& c = GetParam();
  TempDir dir;
  const std::string target = dir.Write("textures/e1/water.wal", c.bytes);
  // The write has to succeed whatever the old file holds; an unreadable header costs the
  // properties, not the conversion.
  ASSERT_TRUE(WriteTexture(Filled(16, 16, Rgb(1, 2, 3)), target, walref::SpreadPalette(), 0).ok());
  const std::string bytes = ReadFileBytes(target);
  ASSERT_EQ(bytes.size(), 440u);
  EXPECT_EQ(ReadLe32(bytes, 88), c.kept ? 8u : 0u);
  EXPECT_EQ(ReadLe32(bytes, 92), c.kept ? 1u : 0u);
  EXPECT_EQ(ReadLe32(bytes, 96), c.kept ? 300u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Headers, WalSurfaceFromOldFile, ::testing::ValuesIn(OldFiles()),
                         [](const ::testing::TestParamInfo<OldFileCase>& info) {
                           // GoogleTest takes letters, digits and underscores in these names and
                           // needs them unique, which binds the name of each case.
                           return std::string(info.param.name);
                         });

TEST(WalSurface, NoOldFileMeansZeroProperties) {
  TempDir dir;
  const std::string target = dir.path() + "/e1/new.wal";
  dir.MakeDir("e1");
  ASSERT_TRUE(WriteTexture(Filled(16, 16, Rgb(1, 2, 3)), target, walref::SpreadPalette(), 0).ok());
  EXPECT_EQ(ReadFileBytes(target).substr(88, 12), std::string(12, '\0'));
}

TEST(WalSurface, CheckWalHeaderNamesTheFault) {
  WalHeader header;
  header.width = 16;
  header.height = 16;
  header.offsets = {100, 356, 420, 436};
  EXPECT_TRUE(CheckWalHeader(header, 440).ok());
  // Level 3 takes the 4 bytes from 436 to 439, yet 437 bytes pass: the check is on where a level
  // starts, not on whether it ends inside the file.
  EXPECT_TRUE(CheckWalHeader(header, 437).ok());
  const Status outside = CheckWalHeader(header, 436);
  EXPECT_EQ(outside.reason, Reason::NotWal);
  EXPECT_EQ(outside.detail, "level offset outside the file");
  header.width = 0;
  // The size in the message is width x height, here 0 by 16, and not a hexadecimal number.
  EXPECT_EQ(CheckWalHeader(header, 440).detail, "size out of range: 0x16");
}

// Rows left over at the bottom (a height that is not a multiple of the
// level's scale) are the ones not used; the top row always is.
TEST(WalRows, LevelsStartAtTheTopAndLeaveTheBottomRowsOut) {
  const Palette palette =
      support::PaletteWith({{1, Rgb(255, 0, 0, 0)}, {2, Rgb(0, 0, 255, 0)}, {3, Rgb(0, 255, 0, 0)}});
  // 16 x 22: rows 0-15 red, rows 16-21 green.  Level 1 has 11 rows (all
  // used), level 2 has 5 (rows 0-19), level 3 has 2 (rows 0-15: no green).
  SourceImage image = Filled(16, 22, Rgb(255, 0, 0));
  // Pixels are stored row by row, so index 16 * 16 is the first pixel of row 16.
  for (size_t i = 16 * 16; i < image.pixels.size(); ++i) image.pixels[i] = Rgb(0, 255, 0);
  ByteBuffer levels;
  ASSERT_TRUE(EncodeWalLevels(image, walref::MappingOf(palette, MappingKind::Rule), 0, levels));
  ASSERT_EQ(levels.size(), 352u + 88u + 20u + 4u);
  const std::string all(levels.begin(), levels.end());
  EXPECT_EQ(all.substr(0, 16), std::string(16, char(1)));         // level 0, top row
  EXPECT_EQ(all.substr(352 - 16, 16), std::string(16, char(3)));  // level 0, bottom row
  EXPECT_EQ(all.substr(352, 8), std::string(8, char(1)));         // level 1, top row
  EXPECT_EQ(all.substr(352 + 80, 8), std::string(8, char(3)));    // level 1, row 10
  EXPECT_EQ(all.substr(440, 16), std::string(16, char(1)));       // level 2, rows 0-3
  // Byte 456 begins the fifth row of level 2, the mean of the green rows 16-19. Level 3 follows
  // with 22 / 8 = 2 rows, both red.
  EXPECT_EQ(all.substr(456), std::string(4, char(3)) + std::string(4, char(1)));
  EXPECT_EQ(levels, walref::Levels(image, palette, 0));
}

}  // namespace
