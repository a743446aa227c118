// Textures as the game reads them, made by the real program from real files
// in every input format: the first stored row of every level is the top row
// of the picture, whichever order the file keeps its rows in.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::LevelRows;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Colour of the picture at column x, row y counted from the top.
using Painter = uint32_t (*)(unsigned x, unsigned y);

uint32_t RedOverBlue(unsigned, unsigned y) { return y < 8 ? kRed : kBlue; }

// A 24-bit (3 planes) run-length encoded PCX; PCX rows run top first.
std::string Pcx(unsigned width, unsigned height, Painter painter) {
  const unsigned bytesPerLine = width + (width & 1);
  std::string s(128, '\0');
  s[0] = 10, s[1] = 5, s[2] = 1, s[3] = 8;
  s[8] = char((width - 1) & 255), s[9] = char((width - 1) >> 8);
  s[10] = char((height - 1) & 255), s[11] = char((height - 1) >> 8);
  s[65] = 3;
  s[66] = char(bytesPerLine & 255), s[67] = char(bytesPerLine >> 8);
  s[68] = 1;
  for (unsigned y = 0; y < height; ++y) {
    for (int shift : {16, 8, 0}) {
      for (unsigned x = 0; x < bytesPerLine; ++x) {
        s += char(0xC1);
        s += char(x < width ? (painter(x, y) >> shift) & 255 : 0);
      }
    }
  }
  return s;
}

// Saves through the image library: true colour, or 8-bit palettised for GIF.
bool SaveWithLibrary(FREE_IMAGE_FORMAT format, const std::string& path, unsigned width,
                     unsigned height, Painter painter, int flags) {
  const bool palettised = format == FIF_GIF;
  FIBITMAP* bitmap =
      FreeImage_Allocate(int(width), int(height), palettised ? 8 : 24);
  if (bitmap == nullptr) return false;
  if (palettised) {
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    palette[0] = RGBQUAD{0, 0, 255, 0};  // red (blue, green, red order)
    palette[1] = RGBQUAD{255, 0, 0, 0};  // blue
  }
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bitmap, int(height - 1 - y));  // scan line 0 is the bottom
    for (unsigned x = 0; x < width; ++x) {
      const uint32_t color = painter(x, y);
      if (palettised) {
        row[x] = color == kRed ? 0 : 1;
        continue;
      }
      row[x * 3 + FI_RGBA_RED] = BYTE(color >> 16);
      row[x * 3 + FI_RGBA_GREEN] = BYTE(color >> 8);
      row[x * 3 + FI_RGBA_BLUE] = BYTE(color);
    }
  }
  const bool saved = FreeImage_Save(format, bitmap, path.c_str(), flags);
  FreeImage_Unload(bitmap);
  return saved;
}

struct FormatCase {
  const char* name;
  const char* file;
};

void WritePicture(const TempDir& dir, const FormatCase& c, const std::string& relative) {
  const std::string name = c.name;
  const std::string path = dir / relative;
  if (name == "TgaTopLeft") dir.Write(relative, support::Tga(16, 16, RedOverBlue, true, true));
  if (name == "TgaBottomLeft") dir.Write(relative, support::Tga(16, 16, RedOverBlue, true, false));
  if (name == "Pcx") dir.Write(relative, Pcx(16, 16, RedOverBlue));
  if (name == "Bmp") {
    EXPECT_TRUE(SaveWithLibrary(FIF_BMP, path, 16, 16, RedOverBlue, 0));
  }
  if (name == "Png") {
    EXPECT_TRUE(SaveWithLibrary(FIF_PNG, path, 16, 16, RedOverBlue, 0));
  }
  if (name == "Gif") {
    EXPECT_TRUE(SaveWithLibrary(FIF_GIF, path, 16, 16, RedOverBlue, 0));
  }
  if (name == "Jpeg") {
    EXPECT_TRUE(SaveWithLibrary(FIF_JPEG, path, 16, 16, RedOverBlue,
                                JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444));
  }
  ASSERT_TRUE(PathExists(path)) << relative;
}

class TopRowFirst : public ::testing::TestWithParam<FormatCase> {};

// Red top half, blue bottom half: in all four levels the first stored row
// is red and the last is blue.
TEST_P(TopRowFirst, EveryLevelStartsWithTheTopOfThePicture) {
  const FormatCase& c = GetParam();
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  dir.MakeDir("img");
  WritePicture(dir, c, std::string("img/") + c.file);
  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "img"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string wal = ReadFileBytes(dir / "img/flag.wal");
  ASSERT_EQ(wal.size(), 440u) << run.out;
  for (int level = 0; level < 4; ++level) {
    const std::vector<std::string> rows = LevelRows(wal, level);
    const size_t width = size_t(16 >> level);
    EXPECT_EQ(rows.front(), std::string(width, char(1))) << "level " << level;
    EXPECT_EQ(rows.back(), std::string(width, char(2))) << "level " << level;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TopRowFirst,
    ::testing::Values(FormatCase{"TgaTopLeft", "flag.tga"}, FormatCase{"TgaBottomLeft", "flag.tga"},
                      FormatCase{"Bmp", "flag.bmp"}, FormatCase{"Png", "flag.png"},
                      FormatCase{"Jpeg", "flag.jpg"}, FormatCase{"Gif", "flag.gif"},
                      FormatCase{"Pcx", "flag.pcx"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace
