// A map's textures through the real program: the image found for each,
// what a run says and writes for it.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>

#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using support::SaveSolid;
using support::SolidTga;

// Map textures kept as mappers keep them: any image format, and a file whose
// name differs only in letter case is named (the game would not find it).
TEST(MapTextures, AnyFormatAndCaseHint) {
  TempDir dir;
  dir.Write("p.act", support::DistinctAct());
  SaveSolid(FIF_PNG, 0xFF0000, dir.Write("e1u1/floor.png", ""));
  dir.Write("E1U1/Wall.tga", SolidTga(0, 0, 255));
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
  SaveSolid(FIF_PNG, 0x010203, dir.Write("tex/a/one.png", ""));  // .png comes before .jpeg
  dir.Write("tex/a/two.tga", SolidTga(4, 5, 6));
  dir.Write("tex/a/two.png", "never looked at: .tga comes first");
  dir.Write("m.bsp", bsp_test::MapOf({"a/one", "a/two"}));
  RunResult run = RunKaltex({"-PAL", "p.act", "-F", "tex", "-S", "m"}, dir.path());
  EXPECT_NE(run.out.find("Forcing BSP filename.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Writing tex/a/one.wal...\nWriting tex/a/two.wal...\nConverted 2 file(s)"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.exitCode, 0);
}

// Under -Folder, a map's textures are looked for below that folder.
TEST(MapTextures, AreLookedForUnderTheFolder) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  dir.Write("folder.tga", "not an image");
  dir.Write("tex/e1u1/floor.tga", support::SolidTga(0x80, 0x40, 0x20));
  dir.Write("maps/m.bsp", bsp_test::MapOf({"e1u1/floor", "e1u1/missing"}));
  RunResult result = RunKaltex({"-PALette", "pal.act", "-Source", "maps/m.bsp", "-Folder", "tex"},
                               dir.path());
  EXPECT_NE(result.out.find("tex/e1u1/missing: image not found!\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(ReadFileBytes(dir / "tex/e1u1/floor.wal").size(), 100u + 256 + 64 + 16 + 4)
      << result.out;
  EXPECT_EQ(result.exitCode, 7);
}

}  // namespace
