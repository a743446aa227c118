// Textures as the game and its tools read them, made by the real program from
// real files: top row first in every input format, names that do not depend
// on how the folder was typed, a texture taken out of a .wal and converted
// back, index 255 under -SetAlpha, and a .dat made for another palette.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

uint32_t Le(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

std::string Field(const std::string& s, size_t at) {
  const std::string field = s.substr(at, 32);
  return field.substr(0, field.find('\0'));
}

// One level of a .wal file as rows of indices, read through its header.
std::vector<std::string> LevelRows(const std::string& wal, int level) {
  const uint32_t width = Le(wal, 32) >> level, height = Le(wal, 36) >> level;
  const uint32_t offset = Le(wal, 40 + 4 * size_t(level));
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < height; ++y) rows.push_back(wal.substr(offset + y * width, width));
  return rows;
}

// Colour of the picture at column x, row y counted from the top.
using Painter = uint32_t (*)(unsigned x, unsigned y);

uint32_t RedOverBlue(unsigned, unsigned y) { return y < 8 ? kRed : kBlue; }

// Uncompressed 32-bit TGA; topLeft chooses the origin (and so the order of
// the rows in the file).
std::string Tga(unsigned width, unsigned height, Painter painter, bool topLeft) {
  std::string s = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  s += char(width & 255);
  s += char(width >> 8);
  s += char(height & 255);
  s += char(height >> 8);
  s += char(32);
  s += char(topLeft ? 0x28 : 0x08);  // 8 alpha bits; bit 5 = top-left origin
  for (unsigned i = 0; i < height; ++i) {
    const unsigned y = topLeft ? i : height - 1 - i;
    for (unsigned x = 0; x < width; ++x) {
      const uint32_t p = painter(x, y);
      s += char(p & 255);
      s += char((p >> 8) & 255);
      s += char((p >> 16) & 255);
      s += char(p >> 24);
    }
  }
  return s;
}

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
  if (name == "TgaTopLeft") dir.Write(relative, Tga(16, 16, RedOverBlue, true));
  if (name == "TgaBottomLeft") dir.Write(relative, Tga(16, 16, RedOverBlue, false));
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

uint32_t Stripes(unsigned x, unsigned y) { return (x / 4 + y) % 3 == 0 ? kRed : kBlue; }

// A game folder: baseq2/textures/e1u1 with a still texture and a two-frame
// animation.
struct GameFolder {
  TempDir dir;
  std::string palette = dir.Write("pal.act", support::SmallAct());
  std::string base = dir.MakeDir("baseq2");
  std::string set = dir.MakeDir("baseq2/textures/e1u1");
  GameFolder() {
    dir.Write("baseq2/textures/e1u1/wall.tga", Tga(16, 16, Stripes, true));
    dir.Write("baseq2/textures/e1u1/+0light.tga", Tga(16, 16, RedOverBlue, false));
    dir.Write("baseq2/textures/e1u1/+1light.tga", Tga(16, 16, Stripes, false));
  }
  std::vector<std::string> Outputs() const {
    return {ReadFileBytes(set + "/wall.wal"), ReadFileBytes(set + "/+0light.wal"),
            ReadFileBytes(set + "/+1light.wal")};
  }
};

TEST(NamesInTheGame, SameFilesHoweverTheFolderIsTyped) {
  GameFolder game;
  struct Spelling {
    std::string cwd;
    std::vector<std::string> folder;  // the -Folder arguments, none for the current folder
  };
  const Spelling spellings[] = {
      {game.base, {"-Folder", "textures/e1u1"}},
      {game.set, {}},
      {"/", {"-Folder", game.set}},
      {game.set, {"-Folder", "../e1u1/."}},
  };
  std::vector<std::string> first;
  for (const Spelling& s : spellings) {
    std::vector<std::string> args = {"-PALette", game.palette, "-Replace"};
    args.insert(args.end(), s.folder.begin(), s.folder.end());
    const RunResult run = RunKaltex(args, s.cwd);
    ASSERT_EQ(run.exitCode, 0) << s.cwd << "\n" << run.out;
    const std::vector<std::string> files = game.Outputs();
    ASSERT_EQ(files[0].size(), 440u) << run.out;
    EXPECT_EQ(Field(files[0], 0), "e1u1/wall");
    EXPECT_EQ(Field(files[0], 56), "");
    EXPECT_EQ(Field(files[1], 0), "e1u1/+0light");
    EXPECT_EQ(Field(files[1], 56), "e1u1/+1light");
    EXPECT_EQ(Field(files[2], 0), "e1u1/+1light");
    EXPECT_EQ(Field(files[2], 56), "e1u1/+0light");
    EXPECT_NE(run.out.find("Next frame: e1u1/+1light\n"), std::string::npos) << run.out;
    if (first.empty()) first = files;
    EXPECT_EQ(files, first) << "from " << s.cwd;
  }
}

// Folder names that once shortened the texture name: a "Textures" folder in
// another letter case, a ":" in a folder name.
TEST(NamesInTheGame, FolderLetterCaseAndColonsDoNotShortenTheName) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  dir.Write("q2:mod/Textures/city:1/+0sign.tga", Tga(16, 16, Stripes, true));
  dir.Write("q2:mod/Textures/city:1/+1sign.tga", Tga(16, 16, Stripes, true));
  const RunResult run =
      RunKaltex({"-PALette", "pal.act", "-Folder", "q2:mod/Textures/city:1"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string wal = ReadFileBytes(dir / "q2:mod/Textures/city:1/+0sign.wal");
  ASSERT_EQ(wal.size(), 440u) << run.out;
  EXPECT_EQ(Field(wal, 0), "city:1/+0sign");
  EXPECT_EQ(Field(wal, 56), "city:1/+1sign");
}

// The name field keeps room for its zero: 31 bytes are written, 32 refused.
TEST(NamesInTheGame, ThirtyTwoBytesAreRefusedThirtyOneWritten) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  const std::string set = "textures/" + std::string(20, 's');  // name: 20 + "/" + file
  dir.Write(set + "/" + std::string(10, 'a') + ".tga", Tga(16, 16, Stripes, true));  // 31
  dir.Write(set + "/" + std::string(11, 'b') + ".tga", Tga(16, 16, Stripes, true));  // 32
  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", set}, dir.path());
  const std::string refused = set + "/" + std::string(11, 'b') + ".wal";
  EXPECT_NE(run.out.find(refused + ": texture name too long!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Writing " + refused), std::string::npos) << run.out;
  EXPECT_FALSE(PathExists(dir / refused));
  const std::string wal = ReadFileBytes(dir / (set + "/" + std::string(10, 'a') + ".wal"));
  ASSERT_EQ(wal.size(), 440u) << run.out;
  EXPECT_EQ(wal.substr(0, 32), std::string(20, 's') + "/" + std::string(10, 'a') + '\0');
}

// ---------------------------------------------------------------------------
// A texture out of a .wal and back
// ---------------------------------------------------------------------------

std::string ShippedPalette() { return ReadFileBytes(SourceDir() + "/examples/kaltex.act"); }

uint32_t PaletteColor(const std::string& act, uint8_t index) {
  return uint32_t(uint8_t(act[index * 3u])) << 16 | uint32_t(uint8_t(act[index * 3u + 1])) << 8 |
         uint32_t(uint8_t(act[index * 3u + 2]));
}

// Level 0 of a .wal as an RGB PNG through the palette, top row first.
bool ExportLevelZero(const std::string& wal, const std::string& act, const std::string& png) {
  const unsigned width = Le(wal, 32), height = Le(wal, 36);
  FIBITMAP* bitmap = FreeImage_Allocate(int(width), int(height), 24);
  if (bitmap == nullptr) return false;
  const std::vector<std::string> rows = LevelRows(wal, 0);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bitmap, int(height - 1 - y));
    for (unsigned x = 0; x < width; ++x) {
      const uint32_t color = PaletteColor(act, uint8_t(rows[y][x]));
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
  std::string act = ShippedPalette();
  ASSERT_EQ(act.size(), 768u);
  act.replace(600, 3, act.substr(300, 3));
  dir.Write("pal.act", act);
  const std::string original = ReadFileBytes(SourceDir() + "/tests/fixtures/wal/water.wal");
  ASSERT_EQ(original.size(), 1460u);
  ASSERT_EQ(Le(original, 88), 0x29u);  // the fixture is what this test needs
  const std::string target = dir.Write("baseq2/textures/e1u1/water.wal", original);
  ASSERT_TRUE(ExportLevelZero(original, act, dir / "baseq2/textures/e1u1/water.png"));

  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "baseq2/textures/e1u1", "-Replace"},
                                  dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string converted = ReadFileBytes(target);
  ASSERT_EQ(converted.size(), original.size()) << run.out;
  EXPECT_EQ(converted.substr(0, 100), original.substr(0, 100));  // name, size, offsets, properties
  EXPECT_EQ(Le(converted, 88), 0x29u);
  EXPECT_EQ(Le(converted, 92), 0x20u);
  EXPECT_EQ(Le(converted, 96), 300u);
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

// ---------------------------------------------------------------------------
// Index 255 under -SetAlpha
// ---------------------------------------------------------------------------

// The shipped palette's last colour, opaque on the right, clear on the left.
uint32_t Colour255Right(unsigned x, unsigned) {
  static const uint32_t c255 = PaletteColor(ShippedPalette(), 255);
  return x < 8 ? c255 : 0xFF000000u | c255;
}

TEST(IndexTransparent, OpaqueColourOf255IsNeverWrittenAs255) {
  TempDir dir;
  dir.Write("pal.act", ShippedPalette());
  dir.Write("img/glass.tga", Tga(16, 16, Colour255Right, true));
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
      for (const std::string& row : LevelRows(wal, level)) {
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

// ---------------------------------------------------------------------------
// A .dat made for another palette
// ---------------------------------------------------------------------------

// The shipped palette with its colours in reverse order: every table entry
// of the one is wrong for the other.
std::string ReversedPalette() {
  const std::string act = ShippedPalette();
  std::string reversed;
  for (int i = 255; i >= 0; --i) reversed += act.substr(size_t(i) * 3, 3);
  return reversed;
}

struct StaleCase {
  const char* name;
  std::vector<std::string> args;  // after the palette, folder and -LookUp
  std::string input;              // answers typed
  bool rebuilt;
};

class StaleTable : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleTable, IsReportedAndNeverUsed) {
  const StaleCase& c = GetParam();
  TempDir dir;
  dir.Write("shipped.act", ShippedPalette());
  dir.Write("reversed.act", ReversedPalette());
  dir.Write("img/wall.tga", Tga(32, 32, [](unsigned x, unsigned y) -> uint32_t {
              return 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | ((x * y) & 255);
            }, true));
  // The exact search with the second palette, without any table.
  RunResult run = RunKaltex({"-PALette", "reversed.act", "-Folder", "img"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string exact = ReadFileBytes(dir / "img/wall.wal");
  // A full table for the first palette, then the second palette with it.
  run = RunKaltex({"-PALette", "shipped.act", "-Folder", "img", "-LookUp", "colours", "-Replace"},
                  dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string stale = ReadFileBytes(dir / "colours.dat");
  ASSERT_EQ(stale.size(), 16777216u);
  // No texture left to ask about: the only question is the table's.
  ASSERT_EQ(std::remove((dir / "img/wall.wal").c_str()), 0);
  std::vector<std::string> args = {"-PALette", "reversed.act", "-Folder", "img", "-LookUp", "colours"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run = RunKaltex(args, dir.path(), c.input);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Loading conversion table...\ncolours.dat: built for another palette!\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "img/wall.wal"), exact) << run.out;
  const std::string dat = ReadFileBytes(dir / "colours.dat");
  if (!c.rebuilt) {
    EXPECT_EQ(dat, stale);
    EXPECT_EQ(run.out.find("Initializing conversion table..."), std::string::npos) << run.out;
    return;
  }
  ASSERT_EQ(dat.size(), 16777216u);
  EXPECT_NE(dat, stale);
  // The rebuilt table is loaded without a word on the next run.
  run = RunKaltex({"-PALette", "reversed.act", "-Folder", "img", "-LookUp", "colours", "-Replace"},
                  dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("built for another palette"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Initializing conversion table..."), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "img/wall.wal"), exact) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StaleTable,
    ::testing::Values(StaleCase{"Replace", {"-Replace"}, "", true},
                      StaleCase{"Skip", {"-SKip"}, "", false},
                      StaleCase{"AnsweredYes", {}, "y", true},
                      StaleCase{"AnsweredNo", {}, "n", false},
                      StaleCase{"EndOfInput", {}, "", false}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

}  // namespace
