// Art larger than the game's textures, through the real program: -SHrink n
// makes each texture 1/n the size of its image, its levels the means of
// n * 2^k blocks of the image.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/wal_reference.h"

namespace {

using support::ReadWal;

uint32_t PixelAt(int x, int y) {
  return support::Rgb(uint32_t(x * 7 + y) & 255, uint32_t(y * 3) & 255, uint32_t(x ^ y) & 255);
}

// The image as the program decodes it.
kaltex::SourceImage Picture(int width, int height) {
  kaltex::SourceImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.pixels.push_back(PixelAt(x, y));
  }
  return image;
}

kaltex::Palette PaletteOf(const std::string& act) {
  return support::MakePalette(support::Colors([&](uint32_t i) { return support::ActColor(act, uint8_t(i)); }));
}

TEST(ShrinkRun, TexturesAreOneNthTheSizeOfTheirImages) {
  const struct {
    int width, height, shrink;
  } cases[] = {{256, 256, 4}, {256, 128, 2}, {1024, 1024, 16}, {300, 200, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " / " + std::to_string(c.shrink));
    TempDir dir;
    const std::string act = support::DistinctAct();
    dir.Write("pal.act", act);
    dir.Write("art/e1/wall.tga", support::Tga(c.width, c.height, PixelAt));
    const RunResult run = RunKaltexSplit(
        WithPalette({"-F", "art", "-SF", "-O", "game/textures", "-SH", std::to_string(c.shrink)}), dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const support::WalFile wal = ReadWal(dir / "game/textures/e1/wall.wal");
    ASSERT_TRUE(wal.valid);
    EXPECT_EQ(wal.width, uint32_t(c.width / c.shrink));
    EXPECT_EQ(wal.height, uint32_t(c.height / c.shrink));
    EXPECT_EQ(wal.name, "e1/wall");
    const kaltex::ByteBuffer expected =
        walref::Levels(Picture(c.width, c.height), PaletteOf(act), 0, nullptr, c.shrink);
    EXPECT_EQ(wal.bytes.substr(100), std::string(expected.begin(), expected.end()));
  }
}

// The size rules are the texture's; -Update writes the textures again when
// the factor changes, and leaves them alone while it does not.
TEST(ShrinkRun, SizeRulesAndUpdateFollowTheFactor) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("art/big.tga", support::Tga(256, 256, PixelAt));
  dir.Write("art/small.tga", support::Tga(32, 32, PixelAt));
  const auto run = [&](const std::vector<std::string>& more) {
    std::vector<std::string> args = {"-F", "art", "-O", "out", "-U"};
    args.insert(args.end(), more.begin(), more.end());
    return RunKaltexSplit(WithPalette(args), dir.path());
  };
  const RunResult four = run({"-SH", "4"});
  EXPECT_EQ(four.exitCode, 7);
  EXPECT_EQ(four.err, "art/small.tga: image too small! (8x8)\n");
  EXPECT_EQ(ReadWal(dir / "out/big.wal").width, 64u);
  const RunResult again = run({"-SH", "4"});
  EXPECT_NE(again.out.find("Converted 0 file(s) in 0s, 1 up to date"), std::string::npos) << again.out;
  const RunResult two = run({"-SH", "2"});
  EXPECT_EQ(two.exitCode, 0) << two.out << two.err;
  EXPECT_EQ(ReadWal(dir / "out/big.wal").width, 128u);
  EXPECT_EQ(ReadWal(dir / "out/small.wal").width, 16u);
}

}  // namespace
