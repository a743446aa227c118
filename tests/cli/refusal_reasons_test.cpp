// Every refusal says why: the whole program run over small files, one case
// per reason, with the line it prints and the exit code it ends with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

// A TGA header of a true-colour picture that claims width x height, and a
// few bytes of pixels.
std::string ClaimingTga(uint32_t width, uint32_t height) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  support::PutLe16(bytes, 12, width);
  support::PutLe16(bytes, 14, height);
  bytes[16] = 32;
  bytes[17] = 0x28;  // top row first, 8 bits of alpha
  return bytes + std::string(64, '\x7f');
}

struct ReasonCase {
  const char* name;
  // Makes the files in the run's folder (pal.act and tex/ are there).
  std::function<void(const TempDir& dir)> setup;
  std::vector<std::string> args;  // after -Folder tex (and -PALette pal.act unless palette)
  std::string line;               // printed whole on a line of its own
  int exitCode;
  bool unprivileged = false;
  bool palette = true;  // -PALette pal.act given
};

class RefusalReasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(RefusalReasons, SayWhyAndEndWithTheirExitCode) {
  const ReasonCase& c = GetParam();
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  dir.MakeDir("tex");
  chmod((dir / "tex").c_str(), 0755);
  c.setup(dir);
  RunRequest request;
  request.cwd = dir.path();
  request.args = {"-Folder", "tex"};
  if (c.palette) request.args.insert(request.args.begin(), {"-PALette", "pal.act"});
  request.args.insert(request.args.end(), c.args.begin(), c.args.end());
  request.unprivileged = c.unprivileged;
  const RunResult run = RunProcess(request);
  EXPECT_NE(run.out.find("\n" + c.line + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
  // Nothing half-written is left in the folder.
  for (const std::string& name : ListNames(dir / "tex")) EXPECT_NE(name[0], '.') << name;
}

void GoodImage(const TempDir& dir) { support::WritePng(dir / "tex/good.png"); }

INSTANTIATE_TEST_SUITE_P(
    Table, RefusalReasons,
    ::testing::Values(
        ReasonCase{"CutOffPng",
                   [](const TempDir& dir) {
                     // A picture that does not compress to nothing, cut in half.
                     const std::string whole = support::SavedBytes(
                         support::Paint(64, 64, 24,
                                        [](unsigned x, unsigned y) { return (x * 97 + y * 31) * 2654435761u; }),
                         FIF_PNG, dir / "whole.png");
                     dir.Write("tex/cut.png", whole.substr(0, whole.size() / 2));
                   },
                   {}, "tex/cut.png: unable to read! (damaged or cut short)", 7},
        ReasonCase{"WrongFormat",
                   [](const TempDir& dir) { dir.Write("tex/notes.png", "plain words\n"); },
                   {}, "tex/notes.png: unable to read! (not an image)", 7},
        ReasonCase{"TooLargeHeader",
                   [](const TempDir& dir) { dir.Write("tex/huge.tga", ClaimingTga(20000, 20000)); },
                   {}, "tex/huge.tga: unable to read! (too large: 20000x20000)", 7},
        ReasonCase{"TooSmall",
                   [](const TempDir& dir) {
                     dir.Write("tex/tiny.tga", support::SolidTga(1, 2, 3, 8, 8));
                   },
                   {}, "tex/tiny.tga: image too small! (8x8)", 7},
        ReasonCase{"NotAPowerOfTwo",
                   [](const TempDir& dir) {
                     dir.Write("tex/odd.tga", support::SolidTga(1, 2, 3, 24, 16));
                   },
                   {"-NoCheck"}, "tex/odd.tga: image dimensions not a power of two! (24x16)", 7},
        ReasonCase{"Quake1Map",
                   [](const TempDir& dir) {
                     GoodImage(dir);
                     dir.Write("q1.bsp", std::string("\x1d\0\0\0", 4) + std::string(200, '\0'));
                   },
                   {"-Source", "q1.bsp"}, "Couldn't load q1.bsp (not a Quake II map)", 7},
        ReasonCase{"DamagedMap",
                   [](const TempDir& dir) {
                     GoodImage(dir);
                     std::string map = bsp_test::MapOf({"a"});
                     bsp_test::SetLump(map, 5, 160, 0x80000000u);
                     dir.Write("cut.bsp", map);
                   },
                   {"-Source", "cut.bsp"},
                   "Couldn't load cut.bsp (damaged: texture list out of bounds)", 7},
        ReasonCase{"MissingMap", GoodImage, {"-Source", "maps/none.bsp"},
                   "Couldn't load maps/none.bsp (not found)", 7},
        ReasonCase{"MissingPalette", GoodImage, {"-PALette", "gone.act"},
                   "gone.act: palette file not found!", 1, false, false},
        ReasonCase{"NoPalette", GoodImage, {}, "Palette file not found or unspecified", 1, false,
                   false},
        ReasonCase{"TargetIsAFolder",
                   [](const TempDir& dir) {
                     GoodImage(dir);
                     dir.MakeDir("tex/good.wal");
                   },
                   {}, "tex/good.wal: unable to write! (a folder)", 6},
        ReasonCase{"TargetIsAFifo",
                   [](const TempDir& dir) {
                     GoodImage(dir);
                     mkfifo((dir / "tex/good.wal").c_str(), 0666);
                   },
                   {"-Replace"}, "tex/good.wal: unable to write! (not a regular file)", 6},
        ReasonCase{"ReadOnlyTarget",
                   [](const TempDir& dir) {
                     GoodImage(dir);
                     chmod(dir.Write("tex/good.wal", "old").c_str(), 0444);
                   },
                   {"-Replace"}, "tex/good.wal: unable to write! (not writable)", 6},
        ReasonCase{"FolderNotWritable",
                   [](const TempDir& dir) {
                     GoodImage(dir);
                     chmod((dir / "tex").c_str(), 0555);  // its owner's too
                   },
                   {},
                   "tex/good.wal: unable to write! (Permission denied)", 6, true},
        ReasonCase{"ImageNotReadable",
                   [](const TempDir& dir) {
                     GoodImage(dir);
                     chmod((dir / "tex/good.png").c_str(), 0);
                   },
                   {}, "tex/good.png: unable to read! (Permission denied)", 7, true}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

}  // namespace
