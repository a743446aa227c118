// Images named on the command line, and the editor's .map with -Source,
// through the real program.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::ReadWal;
using support::SolidTga;

std::vector<std::string> Args(const std::vector<std::string>& more) { return WithPalette(more); }

struct Art {
  TempDir dir;
  Art() {
    dir.Write("pal.act", support::DistinctAct());
    dir.Write("art/e1u1/wall.tga", SolidTga(200, 10, 10));
    dir.Write("art/e1u1/floor.tga", SolidTga(10, 200, 10));
    dir.Write("art/e1u1/+0lamp.tga", SolidTga(10, 10, 200));
    dir.Write("art/e1u1/+1lamp.tga", SolidTga(10, 100, 200));
    dir.Write("loose/crate.tga", SolidTga(90, 60, 30));
  }
};

// Several names, a shell's glob, one that is missing: each converted in
// the order given, the missing one named (exit code 7), nothing else of the
// folder converted.
TEST(NamedImages, AreConvertedInTheOrderGivenInPlaceOfTheFolder) {
  Art art;
  const RunResult run = RunKaltexSplit(
      Args({"art/e1u1/wall.tga", "nosuch.tga", "art/e1u1/+0lamp.tga"}), art.dir.path());
  EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
  EXPECT_EQ(run.err, "nosuch.tga: image not found!\n");
  const size_t wall = run.out.find("Writing art/e1u1/wall.wal...");
  const size_t lamp = run.out.find("Writing art/e1u1/+0lamp.wal...\nNext frame: e1u1/+1lamp\n");
  ASSERT_NE(wall, std::string::npos) << run.out;
  ASSERT_NE(lamp, std::string::npos) << run.out;
  EXPECT_LT(wall, lamp);
  EXPECT_NE(run.out.find("Converted 2 file(s) in "), std::string::npos) << run.out;
  EXPECT_FALSE(PathExists(art.dir / "art/e1u1/floor.wal"));
  // A shell's glob gives the names in its own order.
  const std::string glob = RunCommand("cd '" + art.dir.path() + "' && " + KaltexBinary() +
                                      " -Q -R -PAL pal.act art/e1u1/*.tga </dev/null; echo \"rc=$?\"");
  EXPECT_NE(glob.find("Converted 4 file(s) in "), std::string::npos) << glob;
  EXPECT_NE(glob.find("rc=0"), std::string::npos) << glob;
  EXPECT_EQ(ReadWal(art.dir / "art/e1u1/floor.wal").name, "e1u1/floor");
}

// With -Output: below -Folder (however spelled), at the path below it;
// elsewhere, under the output folder by its file name.  With -EXport, the
// names are textures.
TEST(NamedImages, UnderTheOutputFolderAndForTheExport) {
  Art art;
  const RunResult run = RunKaltexSplit(
      Args({"-F", "art", "-O", "game/textures", "./art//e1u1/wall.tga", "loose/crate.tga"}),
      art.dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(FilesBelow(art.dir / "game/textures"),
            (std::vector<std::string>{"crate.wal", "e1u1/wall.wal"}));
  EXPECT_EQ(ReadWal(art.dir / "game/textures/e1u1/wall.wal").name, "e1u1/wall");
  EXPECT_EQ(ReadWal(art.dir / "game/textures/crate.wal").name, "crate");
  const RunResult exported = RunKaltexSplit(
      Args({"-EX", "-F", "game/textures", "-O", "edit", "game/textures/e1u1/wall.wal"}), art.dir.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.out << exported.err;
  EXPECT_EQ(FilesBelow(art.dir / "edit"),
            (std::vector<std::string>{"e1u1/wall.png", "e1u1/wall.wal_json"}));
}

// The editor's .map, before it is compiled: its textures in order of first
// use; a map texture without an image whose texture is already at its
// target (the game's own) is counted as up to date, silently.
TEST(EditorMapRun, ConvertsTheTexturesTheMapUses) {
  Art art;
  art.dir.Write("maps/m.map", R"(// Game: Quake 2
{
"classname" "worldspawn"
{
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/+0lamp [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) "e1u1/wall" [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1 0 0 0
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/floor3_2 [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1
}
}
)");
  // The game's own texture, with no image in the art tree.
  art.dir.Write("game/textures/e1u1/floor3_2.wal", ReadFileBytes(art.dir / "pal.act"));
  const std::vector<std::string> args = Args({"-F", "art", "-S", "maps/m.map", "-O", "game/textures"});
  const RunResult run = RunKaltexSplit(args, art.dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find("Forcing BSP filename."), std::string::npos) << run.out;
  const size_t lamp = run.out.find("Writing game/textures/e1u1/+0lamp.wal...");
  const size_t wall = run.out.find("Writing game/textures/e1u1/wall.wal...");
  ASSERT_NE(lamp, std::string::npos) << run.out;
  ASSERT_NE(wall, std::string::npos) << run.out;
  EXPECT_LT(lamp, wall);
  EXPECT_NE(run.out.find("Converted 2 file(s) in 0s, 1 up to date\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadWal(art.dir / "game/textures/e1u1/+0lamp.wal").next, "e1u1/+1lamp");
  // Run again with -Update, as a Makefile does: nothing to do, nothing failed.
  const std::vector<std::string> update = Args({"-F", "art", "-S", "maps/m.map", "-O", "game/textures", "-U"});
  const RunResult again = RunKaltexSplit(update, art.dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("Converted 0 file(s) in 0s, 3 up to date\n"), std::string::npos) << again.out;
  // Without the game's texture, its missing image is a failure again.
  std::remove((art.dir / "game/textures/e1u1/floor3_2.wal").c_str());
  const RunResult missing = RunKaltexSplit(update, art.dir.path());
  EXPECT_EQ(missing.exitCode, 7);
  EXPECT_EQ(missing.err, "art/e1u1/floor3_2: image not found!\n");
}

// A map read from the game's archive, named in any letter case; one the
// archive does not hold, or a damaged archive, ends the run.
TEST(EditorMapRun, AMapInsideTheGamesPak) {
  Art art;
  art.dir.Write("baseq2/pak0.pak", support::Pak({{"maps/base1.bsp", bsp_test::MapOf({"e1u1/floor", "e1u1/wall"})},
                                                  {"maps/edit.map", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/wall 0 0 0 1 1\n}\n}\n"}}));
  art.dir.Write("baseq2/bad.pak", support::Pak({{"maps/base1.bsp", "x"}}).substr(0, 20));
  const RunResult bsp = RunKaltexSplit(Args({"-F", "art", "-S", "baseq2/pak0.pak/MAPS/Base1.bsp"}), art.dir.path());
  EXPECT_EQ(bsp.exitCode, 0) << bsp.out << bsp.err;
  EXPECT_NE(bsp.out.find("Converted 2 file(s) in "), std::string::npos) << bsp.out;
  const RunResult map = RunKaltexSplit(Args({"-F", "art", "-S", "baseq2/pak0.pak/maps/edit.map", "-R"}), art.dir.path());
  EXPECT_NE(map.out.find("Converted 1 file(s) in "), std::string::npos) << map.out;
  const struct {
    const char* map;
    const char* problem;
  } refused[] = {
      {"baseq2/pak0.pak/maps/base2.bsp", "Couldn't load baseq2/pak0.pak/maps/base2.bsp (not found)\n"},
      {"baseq2/bad.pak/maps/base1.bsp", "Couldn't load baseq2/bad.pak (damaged: directory outside the file)\n"},
  };
  for (const auto& c : refused) {
    const RunResult run = RunKaltexSplit(Args({"-F", "art", "-S", c.map, "-R"}), art.dir.path());
    EXPECT_EQ(run.exitCode, 7) << c.map;
    EXPECT_EQ(run.err, c.problem);
    EXPECT_EQ(run.out.find("Converted"), std::string::npos) << run.out;
  }
}

}  // namespace
