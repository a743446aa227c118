// Through the real program: the report counts the textures written, the exit
// code says what went wrong first (6, then 7, then the palette and table
// statuses), and two images with one target leave the first in list order.
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bsp_test_maps.h"
#include "palette/palette.h"
#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// A 16 x 16 uncompressed 24-bit TGA of one colour (a side of 8 makes it too
// small, a side of 24 makes it no power of two).
std::string Tga(uint8_t red, uint8_t green, uint8_t blue, int width = 16, int height = 16) {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = static_cast<char>(width);
  tga[14] = static_cast<char>(height);
  tga[16] = 24;
  for (int i = 0; i < width * height; ++i) tga += std::string{char(blue), char(green), char(red)};
  return tga;
}

// A 16 x 16 PNG of one colour at dir/relative, saved by the image library.
void WritePng(const TempDir& dir, const std::string& relative, uint8_t red, uint8_t green,
              uint8_t blue) {
  const std::string path = dir.Write(relative, "");  // makes the folders on the way
  FIBITMAP* bitmap = FreeImage_Allocate(16, 16, 24);
  ASSERT_NE(bitmap, nullptr);
  RGBQUAD color{blue, green, red, 0};
  for (unsigned y = 0; y < 16; ++y) {
    for (unsigned x = 0; x < 16; ++x) FreeImage_SetPixelColor(bitmap, x, y, &color);
  }
  EXPECT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0)) << path;
  FreeImage_Unload(bitmap);
}

struct ExitCase {
  const char* name;
  std::function<void(const TempDir&)> setup;  // in a folder holding p.act and img/
  std::vector<std::string> args;              // after -PALette p.act -Folder img
  int exitCode;
  int written;  // the count on the report line; -1 when the run ends before it
};

class ExitCodeOrder : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodeOrder, FirstThatApplies) {
  const ExitCase& c = GetParam();
  TempDir dir;
  dir.Write("p.act", support::DistinctAct());
  dir.MakeDir("img");
  c.setup(dir);
  std::vector<std::string> args = {"-PALette", "p.act", "-Folder", "img"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult run = RunKaltex(args, dir.path());
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
  if (c.written >= 0) {
    EXPECT_NE(run.out.find("Converted " + std::to_string(c.written) + " file(s) in "),
              std::string::npos)
        << run.out;
  } else {
    EXPECT_EQ(run.out.find("Converted "), std::string::npos) << run.out;
  }
}

void Good(const TempDir& dir) { dir.Write("img/good.tga", Tga(200, 100, 50)); }
// The target of img/good.tga is a folder: it cannot be written.
void Blocked(const TempDir& dir) {
  dir.Write("img/blocked.tga", Tga(10, 20, 30));
  dir.MakeDir("img/blocked.wal");
}
// A table that cannot be stored: its folder does not exist (status 3).
const std::vector<std::string> kUnstorableTable = {"-LookUp", "missing/t.dat", "-Set16"};

const ExitCase kExitCases[] = {
    {"AllWritten", [](const TempDir& d) { Good(d); }, {}, 0, 1},
    {"SkipKeepsExisting",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/good.wal", "mine");
     },
     {"-SKip"}, 0, 0},
    {"NoKeepsExisting",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/good.wal", "mine");
     },
     {}, 0, 0},  // end of input answers No
    {"Unreadable",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/broken.png", "not an image");
     },
     {}, 7, 1},
    {"TooSmall",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/small.tga", Tga(1, 2, 3, 8, 8));
     },
     {}, 7, 1},
    {"NotPowerOfTwoUnderNoCheck",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/wide.tga", Tga(1, 2, 3, 24, 16));
     },
     {"-NoCheck"}, 7, 1},
    {"NotPowerOfTwoAllowed",
     [](const TempDir& d) { d.Write("img/wide.tga", Tga(1, 2, 3, 24, 16)); }, {}, 0, 1},
    {"NameTooLong",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/" + std::string(40, 'n') + ".tga", Tga(1, 2, 3));
     },
     {}, 7, 1},
    {"SameTarget",
     [](const TempDir& d) {
       WritePng(d, "img/same.png", 1, 2, 3);
       d.Write("img/same.tga", Tga(4, 5, 6));  // also makes same.wal
     },
     {}, 7, 1},
    {"MapNotLoaded", [](const TempDir& d) { Good(d); }, {"-Source", "absent.bsp"}, 7, 1},
    {"WriteFailed", [](const TempDir& d) { Good(d); Blocked(d); }, {}, 6, 1},
    {"WriteFailedBeatsNotConverted",
     [](const TempDir& d) {
       Blocked(d);
       d.Write("img/broken.png", "not an image");
     },
     {}, 6, 0},
    {"WriteFailedBeatsTableWithLookUp", [](const TempDir& d) { Good(d); Blocked(d); },
     kUnstorableTable, 6, 1},
    {"NotConvertedBeatsTable",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/broken.png", "not an image");
     },
     kUnstorableTable, 7, 1},
    {"TableStatus", [](const TempDir& d) { Good(d); }, kUnstorableTable, 3, 1},
    {"NoImage", [](const TempDir&) {}, {}, 5, -1},
    {"PaletteNotAPalette", [](const TempDir& d) { Good(d); d.Write("p.act", "short"); }, {}, 4, -1},
};

INSTANTIATE_TEST_SUITE_P(Rows, ExitCodeOrder, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           return std::string(info.param.name);
                         });

// x.png and x.tga both make x.wal: the first in list order is converted, the
// later one is named and neither asked about nor written over it.
TEST(SameTarget, FirstInListOrderWins) {
  for (bool replace : {false, true}) {
    TempDir dir;
    dir.Write("p.act", support::DistinctAct());
    WritePng(dir, "img/x.png", 255, 0, 0);
    dir.Write("img/x.tga", Tga(0, 0, 255));
    std::vector<std::string> args = {"-PALette", "p.act", "-Folder", "img"};
    if (replace) args.push_back("-Replace");
    RunResult run = RunKaltex(args, dir.path(), "y");
    SCOPED_TRACE(replace ? "-Replace" : "asking");
    EXPECT_NE(run.out.find("Writing img/x.wal...\nimg/x.tga: same texture as an earlier image!\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("already exists"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Converted 1 file(s)"), std::string::npos) << run.out;
    EXPECT_EQ(run.exitCode, 7);
    kaltex::Palette palette;
    ASSERT_TRUE(kaltex::LoadPalette(palette, dir / "p.act").ok());
    const char red = static_cast<char>(kaltex::NearestColorByRule(palette, 255, 0, 0));
    ASSERT_NE(red, static_cast<char>(kaltex::NearestColorByRule(palette, 0, 0, 255)));
    std::string wal = ReadFileBytes(dir / "img/x.wal");
    ASSERT_EQ(wal.size(), 100u + 256 + 64 + 16 + 4);
    EXPECT_EQ(wal.substr(100, 256), std::string(256, red)) << "the PNG's red, not the TGA's blue";
  }
}

// Map textures kept as mappers keep them: any image format, and a file whose
// name differs only in letter case is named (the game would not find it).
TEST(MapTextures, AnyFormatAndCaseHint) {
  TempDir dir;
  dir.Write("p.act", support::DistinctAct());
  WritePng(dir, "e1u1/floor.png", 255, 0, 0);
  dir.Write("E1U1/Wall.tga", Tga(0, 0, 255));
  dir.Write("maps/m.bsp", bsp_test::MapOf({"e1u1/floor", "e1u1/wall", "e1u1/gone"}));
  RunResult run = RunKaltex({"-PALette", "p.act", "-Source", "maps/m.bsp"}, dir.path());
  EXPECT_NE(run.out.find("Writing ./e1u1/floor.wal...\n"
                         "./e1u1/wall: image not found! (differs in case: ./E1U1/Wall.tga)\n"
                         "./e1u1/gone: image not found!\n"
                         "Converted 1 file(s) in "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_TRUE(PathExists(dir / "e1u1/floor.wal"));
  EXPECT_FALSE(PathExists(dir / "E1U1/Wall.wal")) << "the other spelling is never used";
}

// A map whose images are all there converts them all and ends with 0.
TEST(MapTextures, EveryTextureFoundIsExitZero) {
  TempDir dir;
  dir.Write("p.act", support::DistinctAct());
  dir.Write("tex/a/one.jpeg", "");
  WritePng(dir, "tex/a/one.png", 1, 2, 3);  // .png comes before .jpeg
  dir.Write("tex/a/two.tga", Tga(4, 5, 6));
  dir.Write("tex/a/two.png", "never looked at: .tga comes first");
  dir.Write("m.bsp", bsp_test::MapOf({"a/one", "a/two"}));
  RunResult run = RunKaltex({"-PAL", "p.act", "-F", "tex", "-S", "m"}, dir.path());
  EXPECT_NE(run.out.find("Forcing BSP filename.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Writing tex/a/one.wal...\nWriting tex/a/two.wal...\nConverted 2 file(s)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.exitCode, 0);
}

// An empty argument is skipped: the options after it still count, so the
// folder named after it is the one converted, not the current one.
TEST(Arguments, EmptyArgumentDoesNotEndTheCommandLine) {
  TempDir dir;
  dir.Write("work/p.act", support::DistinctAct());
  dir.Write("work/here.tga", Tga(1, 2, 3));
  dir.Write("other/there.tga", Tga(1, 2, 3));
  RunResult run = RunKaltex({"-PAL", "p.act", "-R", "", "-F", "../other"}, dir / "work");
  EXPECT_NE(run.out.find("Writing ../other/there.wal...\nConverted 1 file(s)"), std::string::npos)
      << run.out;
  EXPECT_FALSE(PathExists(dir / "work/here.wal"));
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
