// Whole .wal files as the writer makes them, checked byte for byte
// against the plain reference encoder and hand-computed fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/wal_reference.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

using support::ReadLe32;
using support::Rgb;

// Writes small textures to a temporary folder, reads each result back and checks bytes, names and
// the reported reason. Most tests follow one path: build an image and a palette, write through
// WriteTexture, require success, then compare the file with hand-computed bytes or with the output
// of walref::File and walref::Levels. Size assertions come before fixed offsets are read, so a
// short file stops a test instead of being indexed past its end. Tests of refusals also list the
// folder, since a correct reason alone would not show that nothing was left there.
constexpr Reason WAL_WRITTEN = Reason::Ok;

// Plans and writes one texture; the reason of the first step that fails.
Reason WriteTexture(const SourceImage& image, const std::string& target, const Palette& palette,
                    uint32_t threshold) {
  return walref::WriteTexture(image, target, palette, threshold).reason;
}

using walref::Filled;

// Folder textures/e1 in a fresh temporary folder: texture names are e1/...
struct WalFolder {
  // Must stay declared before folder: members are initialised in declaration order, and folder's
  // initialiser calls dir.
  TempDir dir;
  std::string folder = dir.MakeDir("textures/e1");
  std::string Target(const std::string& name) const { return folder + "/" + name; }
};

// Offsets count from the start of the file, so the first is the header's 100 bytes. Each next one
// adds the previous level's width times height, and fileSize is the last offset plus the last
// level.
struct SizeCase {
  int width;
  int height;
  std::vector<uint32_t> offsets;
  size_t fileSize;
};

class WalFileLayout : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WalFileLayout, HeaderOffsetsAndLevelsAreExact) {
  const SizeCase c = GetParam();
  WalFolder f;
  const SourceImage image = walref::RandomImage(c.width, c.height, 11, false);
  const Palette palette = walref::SpreadPalette();
  ASSERT_EQ(WriteTexture(image, f.Target("wall.wal"), palette, 0), WAL_WRITTEN);
  const std::string bytes = ReadFileBytes(f.Target("wall.wal"));
  ASSERT_EQ(bytes.size(), c.fileSize);
  EXPECT_EQ(ReadLe32(bytes, 32), uint32_t(c.width));
  EXPECT_EQ(ReadLe32(bytes, 36), uint32_t(c.height));
  // The four offsets fill bytes 40 to 55, directly before the second name field at 56.
  for (size_t level = 0; level < 4; ++level) EXPECT_EQ(ReadLe32(bytes, 40 + 4 * level), c.offsets[level]);
  // The checks above pin the header to hand-computed numbers; this one also covers every pixel
  // index, name and remaining field.
  EXPECT_EQ(bytes, walref::File("e1/wall", "", image, walref::Levels(image, palette, 0)));
}

// Each level halves both sides and drops the remainder. For 23 x 16 the levels are 23 x 16, 11 x
// 8, 5 x 4 and 2 x 2, or 368, 88, 20 and 4 bytes, which gives offsets 100, 468, 556 and 576 and a
// size of 580.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WalFileLayout,
    ::testing::Values(SizeCase{16, 16, {100, 356, 420, 436}, 440},
                      SizeCase{64, 32, {100, 2148, 2660, 2788}, 2820},
                      // 18 x 17: levels of 306, 72, 16 and 4 bytes.
                      SizeCase{18, 17, {100, 406, 478, 494}, 498},
                      SizeCase{23, 16, {100, 468, 556, 576}, 580}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

TEST(WalWriter, HeaderNamesAndZeroFields) {
  WalFolder f;
  // The content is no picture: a file with the next frame's name is enough to fill the second name
  // field.
  f.dir.Write("textures/e1/+1btn.tga", "x");
  const SourceImage image = Filled(16, 16, Rgb(10, 20, 30));
  ASSERT_EQ(WriteTexture(image, f.Target("+0btn.wal"), walref::SpreadPalette(), 0), WAL_WRITTEN);
  const std::string bytes = ReadFileBytes(f.Target("+0btn.wal"));
  ASSERT_EQ(bytes.size(), 440u);
  EXPECT_EQ(bytes.substr(0, 32), std::string("e1/+0btn") + std::string(24, '\0'));
  EXPECT_EQ(bytes.substr(56, 32), std::string("e1/+1btn") + std::string(24, '\0'));
  EXPECT_EQ(bytes.substr(88, 12), std::string(12, '\0'));
}

// Red and blue in a checker: every 2 x 2 (and 4 x 4, 8 x 8) cell averages to
// (127, 0, 127).  Expected bytes written out by hand.
TEST(WalWriter, RedBlueCellsMapTheirTruncatedAverage) {
  // Two reds and two blues sum to 510 per channel, and 510 / 4 is 127.5. Indices 42 and 43 hold
  // both neighbours exactly, so rounding up instead of truncating would show as 43.
  const Palette palette = support::PaletteWith({{1, Rgb(255, 0, 0, 0)},
                                                 {2, Rgb(0, 0, 255, 0)},
                                                 {42, Rgb(127, 0, 127, 0)},
                                                 {43, Rgb(128, 0, 128, 0)}});
  SourceImage image = Filled(16, 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      image.pixels[size_t(y * 16 + x)] = (x + y) % 2 == 0 ? Rgb(255, 0, 0) : Rgb(0, 0, 255);
  WalFolder f;
  ASSERT_EQ(WriteTexture(image, f.Target("check.wal"), palette, 0), WAL_WRITTEN);
  const std::string bytes = ReadFileBytes(f.Target("check.wal"));
  ASSERT_EQ(bytes.size(), 440u);
  std::string level0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) level0 += char((x + y) % 2 == 0 ? 1 : 2);
  EXPECT_EQ(bytes.substr(100, 256), level0);
  // Runs to the end of the file, so the three smaller levels are checked together: 64, 16 and 4
  // bytes.
  EXPECT_EQ(bytes.substr(356), std::string(64 + 16 + 4, char(42)));
}

TEST(WalWriter, FirstRowOfLevelZeroIsTheTopRowOfThePicture) {
  // The picture uses 250 where the palette has 255, so the indices come from a nearest match, not
  // an exact one.
  const Palette palette = support::PaletteWith({{9, Rgb(0, 0, 255, 0)}}, Rgb(255, 0, 0, 0));
  SourceImage image = Filled(16, 16, Rgb(250, 0, 0));
  for (int x = 0; x < 16; ++x) image.pixels[size_t(x)] = Rgb(0, 0, 250);  // top row
  WalFolder f;
  ASSERT_EQ(WriteTexture(image, f.Target("rows.wal"), palette, 0), WAL_WRITTEN);
  const std::string bytes = ReadFileBytes(f.Target("rows.wal"));
  ASSERT_EQ(bytes.size(), 440u);
  EXPECT_EQ(bytes.substr(100, 16), std::string(16, char(9)));
  // Byte 116 is 100 plus one row of 16; the other 15 rows make 240 bytes.
  EXPECT_EQ(bytes.substr(116, 240), std::string(240, char(0)));
}

// Threshold 128: a 2 x 2 cell with alphas 255, 255, 0, 0 (mean 127) becomes
// 255; one with 255, 255, 255, 0 (mean 191) is mapped.
TEST(WalWriter, AlphaThresholdUsesTheCellsMeanAlpha) {
  const Palette palette = walref::SpreadPalette();
  SourceImage image = Filled(16, 16, Rgb(100, 100, 100));
  // Pixel 16 is column 0 of row 1, so 16 and 17 are the lower half of the first 2 x 2 cell.
  image.pixels[16] = image.pixels[17] = Rgb(100, 100, 100, 0);  // cell 0: second row clear
  image.pixels[19] = Rgb(100, 100, 100, 0);                      // cell 1: one pixel clear
  // The sum is 512 and the mean exactly 128, which is not below the threshold, so the cell is
  // still mapped.
  image.pixels[20] = image.pixels[21] = Rgb(100, 100, 100, 1);    // cell 2: 255, 255, 1, 1
  image.pixels[36] = Rgb(100, 100, 100, 128);                     // alpha 128: not below
  image.pixels[37] = Rgb(100, 100, 100, 127);
  WalFolder f;
  ASSERT_EQ(WriteTexture(image, f.Target("alpha.wal"), palette, 128), WAL_WRITTEN);
  const std::string bytes = ReadFileBytes(f.Target("alpha.wal"));
  ASSERT_EQ(bytes.size(), 440u);
  const char grey = char(walref::SearchPalette(palette, 100, 100, 100));
  // If grey were itself index 255, mapped and cleared pixels could not be told apart below.
  ASSERT_NE(grey, char(255));
  EXPECT_EQ(bytes[356], char(255));
  EXPECT_EQ(bytes[357], grey);
  EXPECT_EQ(bytes[100 + 16], char(255));  // clear pixels of level 0
  // Pixel 18 shares a cell with clear pixel 19 but is opaque itself: level 0 tests each pixel's
  // own alpha, not the cell's mean.
  EXPECT_EQ(bytes[100 + 18], grey);
  EXPECT_EQ(bytes[358], grey);  // cell 2: mean alpha exactly 128
  EXPECT_EQ(bytes[100 + 36], grey);
  EXPECT_EQ(bytes[100 + 37], char(255));
  EXPECT_EQ(bytes[420], grey);  // 4 x 4 cell 0: three clear pixels, mean alpha 207
  EXPECT_EQ(bytes, walref::File("e1/alpha", "", image, walref::Levels(image, palette, 128)));
}

TEST(WalWriter, ThresholdZeroNeverAndThreshold256AlwaysClears) {
  const Palette palette = walref::SpreadPalette();
  const SourceImage image = walref::RandomImage(32, 16, 5, false);
  WalFolder f;
  // Alpha is at most 255, so 256 puts even opaque pixels below the threshold.
  ASSERT_EQ(WriteTexture(image, f.Target("all.wal"), palette, 256), WAL_WRITTEN);
  const std::string all = ReadFileBytes(f.Target("all.wal"));
  ASSERT_EQ(all.size(), 100u + 512 + 128 + 32 + 8);
  EXPECT_EQ(all.substr(100), std::string(680, char(255)));

  // The opposite end: alpha 0 is not below 0, so fully clear black pixels are mapped by colour to
  // index 0 instead of becoming 255.
  SourceImage clear = Filled(16, 16, Rgb(0, 0, 0, 0));
  ASSERT_EQ(WriteTexture(clear, f.Target("none.wal"), palette, 0), WAL_WRITTEN);
  EXPECT_EQ(ReadFileBytes(f.Target("none.wal")).substr(100), std::string(340, char(0)));
}

TEST(WalWriter, ExtensionIsAddedOnlyWhenMissing) {
  const SourceImage image = Filled(16, 16, Rgb(1, 2, 3));
  const Palette palette = walref::SpreadPalette();
  WalFolder f;
  EXPECT_EQ(WriteTexture(image, f.Target("Upper.WAL"), palette, 0), WAL_WRITTEN);
  EXPECT_EQ(WriteTexture(image, f.Target("plain"), palette, 0), WAL_WRITTEN);
  EXPECT_EQ(WriteTexture(image, f.Target("dotted.tga"), palette, 0), WAL_WRITTEN);
  // An extension in another letter case counts as present and is kept as typed, while a different
  // extension stays and gets .wal after it.
  EXPECT_EQ(ListNames(f.folder),
            (std::vector<std::string>{"Upper.WAL", "dotted.tga.wal", "plain.wal"}));
  EXPECT_EQ(ReadFileBytes(f.Target("plain.wal")).substr(0, 32),
            std::string("e1/plain") + std::string(24, '\0'));
}

// The field keeps room for its terminating zero: 31 bytes fit, 32 do not.
TEST(WalWriter, NameOf31BytesFitsWithItsZeroAnd32IsRefused) {
  const SourceImage image = Filled(16, 16, Rgb(1, 2, 3));
  const Palette palette = walref::SpreadPalette();
  WalFolder f;
  const std::string name29(29, 'n');  // "e1/" + 28 = 31 bytes
  ASSERT_EQ(WriteTexture(image, f.Target(name29.substr(1) + ".wal"), palette, 0), WAL_WRITTEN);
  const std::string bytes = ReadFileBytes(f.Target(name29.substr(1) + ".wal"));
  ASSERT_EQ(bytes.size(), 440u);
  EXPECT_EQ(bytes.substr(0, 32), "e1/" + name29.substr(1) + std::string(1, '\0'));
  // The width directly follows the name field, so a name running past its 32 bytes would damage
  // it.
  EXPECT_EQ(ReadLe32(bytes, 32), 16u);

  EXPECT_EQ(WriteTexture(image, f.Target(name29 + ".wal"), palette, 0), Reason::NameTooLong);  // 32
  EXPECT_FALSE(PathExists(f.Target(name29 + ".wal")));
  EXPECT_EQ(WriteTexture(image, f.Target(name29 + "nn.wal"), palette, 0), Reason::NameTooLong);
  EXPECT_EQ(ListNames(f.folder).size(), 1u);
}

TEST(WalWriter, ReplacesAnExistingFileWhole) {
  WalFolder f;
  // Longer than the 440 bytes written, so a leftover tail of the old content would show in the
  // size.
  f.dir.Write("textures/e1/old.wal", std::string(5000, 'x'));
  const SourceImage image = Filled(16, 16, Rgb(1, 2, 3));
  ASSERT_EQ(WriteTexture(image, f.Target("old.wal"), walref::SpreadPalette(), 0), WAL_WRITTEN);
  EXPECT_EQ(ReadFileBytes(f.Target("old.wal")).size(), 440u);
  // Also shows that no temporary or backup file stays beside the result.
  EXPECT_EQ(ListNames(f.folder), std::vector<std::string>{"old.wal"});
}

TEST(WalWriter, EmptyPathWritesNothing) {
  WalFolder f;
  EXPECT_EQ(WriteTexture(Filled(16, 16, 0), "", walref::SpreadPalette(), 0), Reason::NotFound);
  EXPECT_TRUE(ListNames(f.folder).empty());
}

TEST(WalWriter, FailuresLeaveNoFileBehind) {
  WalFolder f;
  const SourceImage image = Filled(16, 16, Rgb(1, 2, 3));
  const Palette palette = walref::SpreadPalette();
  // The target's folder does not exist.
  EXPECT_EQ(WriteTexture(image, f.Target("missing/wall.wal"), palette, 0), Reason::WriteFailed);
  // The target is a folder with content: it must survive as it was.
  f.dir.Write("textures/e1/busy.wal/keep.txt", "keep");
  EXPECT_EQ(WriteTexture(image, f.Target("busy.wal"), palette, 0), Reason::Folder);
  EXPECT_EQ(ReadFileBytes(f.Target("busy.wal/keep.txt")), "keep");
  EXPECT_EQ(ListNames(f.folder), std::vector<std::string>{"busy.wal"});
  // An image whose pixels disagree with its size is not written.
  SourceImage broken = image;
  // 10 pixels remain where 16 x 16 needs 256.
  broken.pixels.resize(10);
  EXPECT_EQ(WriteTexture(broken, f.Target("broken.wal"), palette, 0), Reason::Damaged);
  EXPECT_EQ(ListNames(f.folder), std::vector<std::string>{"busy.wal"});
}

// With every file descriptor in use, the texture cannot be written: that is
// reported as a failure, not passed over in silence.
TEST(WalWriter, NoFreeDescriptorIsReportedAsAFailure) {
  WalFolder f;
  // Declared outside the block so that the result can be checked once the descriptors are free
  // again; listing the folder needs one itself.
  Reason status = Reason::Ok;
  {
    NoFreeDescriptors none;
    // Without this, a failed setup would let the write succeed and blame the writer for it.
    ASSERT_TRUE(none.active());
    status = WriteTexture(Filled(16, 16, 0), f.Target("wall.wal"), walref::SpreadPalette(), 0);
  }
  EXPECT_EQ(status, Reason::WriteFailed);
  EXPECT_TRUE(ListNames(f.folder).empty());
}

}  // namespace
