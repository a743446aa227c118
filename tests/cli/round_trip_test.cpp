// A texture out of a .wal and back: id's water texture, its level 0 saved as
// a picture through the palette, converts back through the real program to
// the same indices and the same header.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::ActColor;
using support::LevelRows;
using support::ReadLe32;

// Level 0 of a .wal as an RGB PNG through the palette, top row first.
bool ExportLevelZero(const std::string& wal, const std::string& act, const std::string& png) {
  const unsigned width = ReadLe32(wal, 32), height = ReadLe32(wal, 36);
  FIBITMAP* bitmap = FreeImage_Allocate(int(width), int(height), 24);
  if (bitmap == nullptr) return false;
  const std::vector<std::string> rows = LevelRows(wal, 0);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bitmap, int(height - 1 - y));
    for (unsigned x = 0; x < width; ++x) {
      const uint32_t color = ActColor(act, uint8_t(rows[y][x]));
      row[x * 3 + FI_RGBA_RED] = BYTE(color >> 16);
      row[x * 3 + FI_RGBA_GREEN] = BYTE(color >> 8);
      row[x * 3 + FI_RGBA_BLUE] = BYTE(color);
    }
  }
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, png.c_str(), 0);
  FreeImage_Unload(bitmap);
  return saved;
}

TEST(RoundTrip, TextureOutOfAWalConvertsBackToItsIndicesAndProperties) {
  TempDir dir;
  // The shipped palette with one colour twice: index 200 repeats index 100.
  std::string act = ShippedAct();
  ASSERT_EQ(act.size(), 768u);
  act.replace(600, 3, act.substr(300, 3));
  dir.Write("pal.act", act);
  const std::string original = ReadFileBytes(SourceDir() + "/tests/fixtures/wal/water.wal");
  ASSERT_EQ(original.size(), 1460u);
  ASSERT_EQ(ReadLe32(original, 88), 0x29u);  // the fixture is what this test needs
  const std::string target = dir.Write("baseq2/textures/e1u1/water.wal", original);
  ASSERT_TRUE(ExportLevelZero(original, act, dir / "baseq2/textures/e1u1/water.png"));

  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "baseq2/textures/e1u1", "-Replace"},
                                  dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string converted = ReadFileBytes(target);
  ASSERT_EQ(converted.size(), original.size()) << run.out;
  EXPECT_EQ(converted.substr(0, 100), original.substr(0, 100));  // name, size, offsets, properties
  EXPECT_EQ(ReadLe32(converted, 88), 0x29u);
  EXPECT_EQ(ReadLe32(converted, 92), 0x20u);
  EXPECT_EQ(ReadLe32(converted, 96), 300u);
  const std::vector<std::string> before = LevelRows(original, 0), after = LevelRows(converted, 0);
  size_t same = 0, repeated = 0;
  for (size_t y = 0; y < before.size(); ++y) {
    for (size_t x = 0; x < before[y].size(); ++x) {
      const uint8_t was = uint8_t(before[y][x]);
      // A colour the palette holds twice comes back as its lower index.
      const uint8_t expected = was == 200 ? 100 : was;
      EXPECT_EQ(uint8_t(after[y][x]), expected) << x << "," << y;
      (was == 200 ? repeated : same) += 1;
    }
  }
  EXPECT_EQ(same, 1020u);
  EXPECT_EQ(repeated, 4u);
}

}  // namespace
