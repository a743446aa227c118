// Index 255 is kept for transparent texels under an alpha threshold, through
// the real program: an opaque texel in the colour of the palette's entry 255
// is never written as 255, with a table or without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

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
