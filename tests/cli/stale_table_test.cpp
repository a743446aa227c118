// A stored table is used only when every one of its entries is what the
// palette's exact search answers: one made for a palette that differs in a
// single colour moved a little, or in two entries swapped, is reported and
// not used, and the textures are those of a run without a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// 14 (210, 255, 255) and 15 (255, 255, 255) are the two nearest to
// (229, 255, 255): 14 at distance 19, 15 at 26.  From 16 on, light colours
// around them (none nearer to (229, 255, 255) than 19 or to (244, 255, 255)
// than 11), so that moving 15 changes the answers of a small part of colour
// space only, as in a game's palette; then dark colours.
std::vector<uint32_t> BasePalette() {
  std::vector<uint32_t> colors = support::Colors([](uint32_t i) {
    return support::Rgb(i / 2, (i * 7) % 128, 127 - i / 2);
  });
  colors[14] = support::Rgb(210, 255, 255);
  colors[15] = support::Rgb(255, 255, 255);
  size_t at = 16;
  for (int r = 200; r <= 255; r += 18) {
    for (int g = 200; g <= 255; g += 18) {
      for (int b = 200; b <= 255; b += 18) {
        const int toPale = (r - 229) * (r - 229) + (g - 255) * (g - 255) + (b - 255) * (b - 255);
        const int toMoved = (r - 244) * (r - 244) + (g - 255) * (g - 255) + (b - 255) * (b - 255);
        if (toPale > 19 * 19 && toMoved > 11 * 11) colors[at++] = support::Rgb(r, g, b);
      }
    }
  }
  return colors;
}

struct PaletteChange {
  const char* name;
  std::vector<uint32_t> (*change)(std::vector<uint32_t>);
};

// Colour 15 moved to (244, 255, 255): now nearer to (229, 255, 255) than 14.
std::vector<uint32_t> MoveColour15(std::vector<uint32_t> colors) {
  colors[15] = support::Rgb(244, 255, 255);
  return colors;
}

// Two entries swapped: the same colours, two of them at each other's index.
std::vector<uint32_t> SwapTwo(std::vector<uint32_t> colors) {
  std::swap(colors[40], colors[200]);
  return colors;
}

// (229, 255, 255) alone, and a picture of many colours.
void WriteImages(const TempDir& dir) {
  dir.Write("img/pale.tga", support::SolidTga(229, 255, 255));
  dir.Write("img/many.tga", support::Tga(64, 64, [](int x, int y) {
    return support::Rgb(uint32_t(x * 2), uint32_t((x * y) & 127), uint32_t(127 - y * 2));
  }));
}

class StaleTableFile : public ::testing::TestWithParam<PaletteChange> {};

TEST_P(StaleTableFile, IsReportedAndNotUsed) {
  TempDir dir;
  WriteImages(dir);
  dir.Write("old.act", support::ActBytes(BasePalette()));
  const std::vector<uint32_t> changed = GetParam().change(BasePalette());
  dir.Write("new.act", support::ActBytes(changed));
  // The table of the first palette.
  RunResult run = RunKaltex({"-PALette", "old.act", "-Folder", "img", "-LookUp", "colours"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string stale = ReadFileBytes(dir / "colours.dat");
  ASSERT_EQ(stale.size(), 16777216u);
  // The textures of the changed palette, without a table.
  run = RunKaltex({"-PALette", "new.act", "-Folder", "img", "-Replace"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string pale = ReadFileBytes(dir / "img/pale.wal");
  const std::string many = ReadFileBytes(dir / "img/many.wal");
  ASSERT_EQ(pale.size(), support::WalSize(16, 16));
  // The textures of a run are those of the changed palette made without a table.
  const auto expectExact = [&] {
    EXPECT_EQ(ReadFileBytes(dir / "img/pale.wal"), pale);
    EXPECT_EQ(ReadFileBytes(dir / "img/many.wal"), many);
  };
  if (std::string(GetParam().name) == "MovedColour") {
    // The exact answer for (229, 255, 255) is now 15.
    EXPECT_EQ(pale[100], '\x0f');
  }
  // With the stale table, answered No: reported, kept, not used.
  for (const char* name : {"img/pale.wal", "img/many.wal"}) ASSERT_EQ(std::remove((dir / name).c_str()), 0);
  run = RunKaltex({"-PALette", "new.act", "-Folder", "img", "-LookUp", "colours"}, dir.path(), "n");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("colours.dat: built for another palette!"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "colours.dat"), stale);
  expectExact();
  // With -Replace: reported and rebuilt; the next run loads it without a word.
  run = RunKaltex({"-PALette", "new.act", "-Folder", "img", "-LookUp", "colours", "-Replace"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("colours.dat: built for another palette!"), std::string::npos) << run.out;
  EXPECT_NE(ReadFileBytes(dir / "colours.dat"), stale);
  expectExact();
  run = RunKaltex({"-PALette", "new.act", "-Folder", "img", "-LookUp", "colours", "-Replace"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("built for another palette"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Initializing conversion table..."), std::string::npos) << run.out;
  expectExact();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StaleTableFile,
    ::testing::Values(PaletteChange{"MovedColour", MoveColour15}, PaletteChange{"SwappedEntries", SwapTwo}),
    [](const ::testing::TestParamInfo<PaletteChange>& info) { return std::string(info.param.name); });

}  // namespace
