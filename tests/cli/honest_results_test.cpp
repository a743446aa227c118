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

#include "palette/palette.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using support::SaveSolid;
using support::SolidTga;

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

void Good(const TempDir& dir) { dir.Write("img/good.tga", SolidTga(200, 100, 50)); }
// The target of img/good.tga is a folder: it cannot be written.
void Blocked(const TempDir& dir) {
  dir.Write("img/blocked.tga", SolidTga(10, 20, 30));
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
       d.Write("img/small.tga", SolidTga(1, 2, 3, 8, 8));
     },
     {}, 7, 1},
    {"NotPowerOfTwoUnderNoCheck",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/wide.tga", SolidTga(1, 2, 3, 24, 16));
     },
     {"-NoCheck"}, 7, 1},
    {"NotPowerOfTwoAllowed",
     [](const TempDir& d) { d.Write("img/wide.tga", SolidTga(1, 2, 3, 24, 16)); }, {}, 0, 1},
    {"NameTooLong",
     [](const TempDir& d) {
       Good(d);
       d.Write("img/" + std::string(40, 'n') + ".tga", SolidTga(1, 2, 3));
     },
     {}, 7, 1},
    {"SameTarget",
     [](const TempDir& d) {
       SaveSolid(FIF_PNG, 0x010203, d.Write("img/same.png", ""));
       d.Write("img/same.tga", SolidTga(4, 5, 6));  // also makes same.wal
     },
     {}, 7, 1},
    // The run ends: the folder's good image is not converted instead.
    {"MapNotLoaded", [](const TempDir& d) { Good(d); }, {"-Source", "absent.bsp"}, 7, -1},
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
    SaveSolid(FIF_PNG, 0xFF0000, dir.Write("img/x.png", ""));
    dir.Write("img/x.tga", SolidTga(0, 0, 255));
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

// An empty argument is skipped: the options after it still count, so the
// folder named after it is the one converted, not the current one.
TEST(Arguments, EmptyArgumentDoesNotEndTheCommandLine) {
  TempDir dir;
  dir.Write("work/p.act", support::DistinctAct());
  dir.Write("work/here.tga", SolidTga(1, 2, 3));
  dir.Write("other/there.tga", SolidTga(1, 2, 3));
  RunResult run = RunKaltex({"-PAL", "p.act", "-R", "", "-F", "../other"}, dir / "work");
  EXPECT_NE(run.out.find("Writing ../other/there.wal...\nConverted 1 file(s)"), std::string::npos)
      << run.out;
  EXPECT_FALSE(PathExists(dir / "work/here.wal"));
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
