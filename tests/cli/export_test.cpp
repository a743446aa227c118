// -EXport through the real program: a PNG of level 0 beside every .wal,
// never over an existing file, damaged textures refused, a map's textures.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"

namespace {

constexpr int kSide = 16;

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string Field(const std::string& text) {
  std::string field = text;
  field.resize(32, '\0');
  return field;
}

// Palette entry i: a colour no other entry has (red i, green 255 - i, blue
// i * 7), except entry 200, which repeats entry 100.
uint32_t PaletteColor(int i) {
  if (i == 200) i = 100;
  return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 7) & 255);
}

std::string PaletteAct() {
  return support::ActBytes(support::Colors([](uint32_t i) { return PaletteColor(int(i)); }));
}

// Level 0 of the fixture, top row first: every index once, with index 255
// (transparent) along the first column.
std::vector<uint8_t> FixtureLevel0() {
  std::vector<uint8_t> level(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) level[i] = uint8_t(i % kSide == 0 ? 255 : (i * 37) % 255);
  return level;
}

// A 16 x 16 .wal with an animation name and non-zero surface properties.
std::string FixtureWal() {
  std::string wal = Field("e1u1/+0lamp") + Le32(kSide) + Le32(kSide);
  uint32_t offset = 100;
  for (int level = 0; level < 4; ++level) {
    wal += Le32(offset);
    offset += uint32_t((kSide >> level) * (kSide >> level));
  }
  wal += Field("e1u1/+1lamp") + Le32(0x20) + Le32(0x08) + Le32(300);  // light, lava, value
  std::vector<uint8_t> level0 = FixtureLevel0();
  wal.append(level0.begin(), level0.end());
  wal.append(64 + 16 + 4, '\x07');
  return wal;
}

struct Png {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bpp = 0;
  std::vector<uint32_t> pixels;  // alpha, red, green, blue; top row first
};

Png LoadPng(const std::string& path) {
  Png png;
  FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.c_str(), 0);
  if (bitmap == nullptr) return png;
  png.width = FreeImage_GetWidth(bitmap);
  png.height = FreeImage_GetHeight(bitmap);
  png.bpp = FreeImage_GetBPP(bitmap);
  FIBITMAP* rgba = FreeImage_ConvertTo32Bits(bitmap);
  for (unsigned y = 0; y < png.height; ++y) {
    const BYTE* row = FreeImage_GetScanLine(rgba, int(png.height - 1 - y));
    for (unsigned x = 0; x < png.width; ++x) {
      const BYTE* p = row + 4 * x;
      png.pixels.push_back(uint32_t(p[FI_RGBA_ALPHA]) << 24 | uint32_t(p[FI_RGBA_RED]) << 16 |
                           uint32_t(p[FI_RGBA_GREEN]) << 8 | p[FI_RGBA_BLUE]);
    }
  }
  FreeImage_Unload(rgba);
  FreeImage_Unload(bitmap);
  return png;
}

struct ExportFolder {
  TempDir dir;
  ExportFolder() {
    dir.Write("pal.act", PaletteAct());
    dir.Write("textures/e1u1/+0lamp.wal", FixtureWal());
  }
  RunResult Run(std::vector<std::string> extra) {
    std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "textures", "-EXport"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunKaltex(args, dir.path());
  }
};

TEST(Export, LevelZeroThroughThePaletteTopRowFirst) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "-SetAlpha 128" : "no -SetAlpha");
    ExportFolder f;
    std::vector<std::string> extra = {"-SubFolders"};
    if (alpha) extra.insert(extra.end(), {"-SetAlpha", "128"});
    RunResult run = f.Run(extra);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Writing textures/e1u1/+0lamp.png...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Exported 1 file(s) in "), std::string::npos) << run.out;
    Png png = LoadPng(f.dir / "textures/e1u1/+0lamp.png");
    ASSERT_EQ(png.width, unsigned(kSide));
    ASSERT_EQ(png.height, unsigned(kSide));
    EXPECT_EQ(png.bpp, alpha ? 32u : 24u);
    std::vector<uint8_t> level0 = FixtureLevel0();
    for (size_t i = 0; i < level0.size(); ++i) {
      uint32_t expected = 0xFF000000u | PaletteColor(level0[i]);
      if (alpha && level0[i] == 255) expected &= 0x00FFFFFFu;
      ASSERT_EQ(png.pixels[i], expected) << "texel " << i;
    }
  }
}

// Out and back in: the exported PNG converted back over its .wal gives the
// same level 0 wherever the palette holds the colour once (entry 200 repeats
// entry 100, so it comes back as 100), index 255 where the PNG is clear, and
// keeps the surface properties.
TEST(Export, ConvertedBackKeepsIndicesAndSurfaceProperties) {
  ExportFolder f;
  RunResult out = f.Run({"-SubFolders", "-SetAlpha", "128"});
  ASSERT_EQ(out.exitCode, 0) << out.out;
  RunResult back = RunKaltex({"-PALette", "pal.act", "-Folder", "textures", "-SubFolders",
                              "-Replace", "-SetAlpha", "128"},
                             f.dir.path());
  ASSERT_EQ(back.exitCode, 0) << back.out;
  const std::string wal = ReadFileBytes(f.dir / "textures/e1u1/+0lamp.wal");
  const std::string original = FixtureWal();
  ASSERT_EQ(wal.size(), original.size());
  EXPECT_EQ(wal.substr(0, 32), original.substr(0, 32));   // e1u1/+0lamp
  EXPECT_EQ(wal.substr(88, 12), original.substr(88, 12));  // flags, contents, value
  std::vector<uint8_t> level0 = FixtureLevel0();
  ASSERT_NE(std::count(level0.begin(), level0.end(), 200), 0);
  ASSERT_NE(std::count(level0.begin(), level0.end(), 255), 0);
  for (size_t i = 0; i < level0.size(); ++i) {
    uint8_t expected = level0[i] == 200 ? 100 : level0[i];
    ASSERT_EQ(uint8_t(wal[100 + i]), expected) << "texel " << i;
  }
}

TEST(Export, AnExistingFileIsNeverReplaced) {
  ExportFolder f;
  const std::string mine = "my own source image, not a PNG at all";
  f.dir.Write("textures/e1u1/+0lamp.png", mine);
  // The PNG is kept; it gets the sidecar it lacks, once.
  RunResult first = f.Run({"-SubFolders", "-Replace"});
  EXPECT_EQ(first.exitCode, 0) << first.out;
  EXPECT_NE(first.out.find("Writing textures/e1u1/+0lamp.wal_json...\n"), std::string::npos)
      << first.out;
  EXPECT_EQ(first.out.find("already exists"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Exported 0 file(s) in "), std::string::npos) << first.out;
  const std::string sidecar = ReadFileBytes(f.dir / "textures/e1u1/+0lamp.wal_json");
  EXPECT_FALSE(sidecar.empty());
  for (const char* extra : {"-Replace", "-SKip", "-NoCheck"}) {
    RunResult run = f.Run({"-SubFolders", extra});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("textures/e1u1/+0lamp.png: already exists, not exported!\n"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Exported 0 file(s) in "), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(f.dir / "textures/e1u1/+0lamp.png"), mine);
    EXPECT_EQ(ReadFileBytes(f.dir / "textures/e1u1/+0lamp.wal_json"), sidecar);
  }
}

TEST(Export, DamagedTexturesAreRefused) {
  std::string outside = FixtureWal();
  outside.replace(40, 4, Le32(5000));  // level 0 past the end of the file
  std::string zeroSize = FixtureWal();
  zeroSize.replace(32, 4, Le32(0));
  std::string huge = FixtureWal();
  huge.replace(32, 8, Le32(1u << 20) + Le32(1u << 20));
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"empty", "", "header cut short"},
      {"short", FixtureWal().substr(0, 60), "header cut short"},
      {"cut", FixtureWal().substr(0, 200), "level offset outside the file"},
      {"outside", outside, "level offset outside the file"},
      {"zerosize", zeroSize, "size out of range: 0x16"},
      {"huge", huge, "size out of range: 1048576x1048576"},
  };
  for (const auto& c : cases) {
    ExportFolder f;
    f.dir.Write(std::string("textures/") + c.name + ".wal", c.bytes);
    RunResult run = f.Run({});
    EXPECT_EQ(run.exitCode, 7) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find(std::string("textures/") + c.name + ".wal: not a .wal texture! (" +
                           c.why + ")\n"),
              std::string::npos) << run.out;
    EXPECT_FALSE(PathExists(f.dir / (std::string("textures/") + c.name + ".png"))) << c.name;
    EXPECT_EQ(ListNames(f.dir / "textures").size(), 2u) << c.name;  // no temporary file left
  }
}

// A valid texture larger than any picture the program takes (a sparse file
// of 16384 x 16384) is refused from its header, as an image that large is,
// and the run goes on with the others, also under a memory limit.
TEST(Export, TextureLargerThanAPictureIsRefusedAndTheRestExported) {
  std::string header = FixtureWal().substr(0, 100);
  const uint64_t side = 16384;
  uint64_t offset = 100;
  for (int level = 0; level < 4; ++level) {
    header.replace(40 + 4 * level, 4, Le32(uint32_t(offset)));
    offset += (side >> level) * (side >> level);
  }
  header.replace(32, 8, Le32(uint32_t(side)) + Le32(uint32_t(side)));
  header.replace(56, 32, std::string(32, '\0'));  // no next frame
  for (uint64_t limit : {uint64_t{0}, uint64_t{512} << 20}) {
    // The address sanitizer's own memory does not fit a limit.
    if (limit != 0 && ProgramSanitized()) continue;
    SCOPED_TRACE(limit == 0 ? "no limit" : "under a limit");
    ExportFolder f;
    const std::string huge = f.dir.Write("textures/a/huge.wal", header);
    ASSERT_EQ(truncate(huge.c_str(), off_t(offset)), 0);
    RunRequest request;
    request.args = {"-PALette", "pal.act", "-Folder", "textures", "-EXport", "-SubFolders", "-Q"};
    request.cwd = f.dir.path();
    request.addressSpaceLimit = limit;
    request.separateErrors = true;
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunProcess(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_EQ(run.err, "textures/a/huge.wal: unable to read! (too large: 16384x16384)\n");
    EXPECT_FALSE(PathExists(f.dir / "textures/a/huge.png"));
    EXPECT_TRUE(PathExists(f.dir / "textures/e1u1/+0lamp.png"));
    EXPECT_NE(run.out.find("Exported 1 file(s) in "), std::string::npos) << run.out;
  }
}

TEST(Export, TheMapsTexturesExactly) {
  ExportFolder f;
  f.dir.Write("textures/e1u1/other.wal", FixtureWal());
  f.dir.Write("maps/m.bsp", bsp_test::MapOf({"e1u1/+0lamp", "e1u1/missing", "e1u1/+0lamp"}));
  RunResult run = f.Run({"-Source", "maps/m.bsp"});
  EXPECT_EQ(run.exitCode, 7) << run.out;  // e1u1/missing has no .wal
  EXPECT_NE(run.out.find("textures/e1u1/missing.wal: image not found!\n"), std::string::npos)
      << run.out;
  EXPECT_TRUE(PathExists(f.dir / "textures/e1u1/+0lamp.png"));
  EXPECT_FALSE(PathExists(f.dir / "textures/e1u1/other.png"));
  EXPECT_NE(run.out.find("Exported 1 file(s) in "), std::string::npos) << run.out;
}

TEST(Export, NoTextureFound) {
  TempDir dir;
  dir.Write("pal.act", PaletteAct());
  dir.Write("textures/wall.png", "not a texture");
  RunResult run = RunKaltex({"-PAL", "pal.act", "-F", "textures", "-EX"}, dir.path());
  EXPECT_EQ(run.exitCode, 5) << run.out;
  EXPECT_NE(run.out.find("No texture found\n"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// Exports on every core are the export one texture after another: the same
// files, byte for byte, and the same lines in the same order, damaged
// textures and files already there included.
TEST(Export, OnEveryCoreAsOneAfterAnother) {
  std::vector<std::string> outputs;
  std::vector<std::string> trees;
  for (const char* jobs : {"1", "8"}) {
    ExportFolder f;
    for (int i = 0; i < 40; ++i) {
      std::string wal = FixtureWal();
      wal[100 + i] = char(i);  // each its own level 0
      f.dir.Write("textures/e1u1/" + support::Numbered("t", i) + ".wal", wal);
    }
    f.dir.Write("textures/e1u1/t007.wal", FixtureWal().substr(0, 60));
    f.dir.Write("textures/e1u1/t011.png", "already there");
    f.dir.Write("textures/e1u1/t013.png", "already there");
    f.dir.Write("textures/e1u1/t013.wal_json", "{}");
    const RunResult run = f.Run({"-SubFolders", "-Jobs", jobs});
    EXPECT_EQ(run.exitCode, 7) << run.out;
    // Up to the report line's time, which may differ.
    const size_t from = run.out.find("Searching"), to = run.out.find(" in ", run.out.find("Exported"));
    outputs.push_back(run.out.substr(from, to - from));
    std::string tree;
    for (const std::string& name : FilesBelow(f.dir / "textures")) {
      tree += name + "\n" + ReadFileBytes(f.dir / ("textures/" + name)) + "\n";
    }
    trees.push_back(tree);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_TRUE(trees[0] == trees[1]);
  EXPECT_NE(outputs[0].find("textures/e1u1/t007.wal: not a .wal texture!"), std::string::npos);
  EXPECT_NE(outputs[0].find("Exported 38 file(s)"), std::string::npos) << outputs[0];
}

}  // namespace
