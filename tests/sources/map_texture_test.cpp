// Finding a map texture's image on disk: the exact spelling with the first
// extension that exists, else a file that differs only in letter case; and
// through the real program, what a run says and writes for each.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>

#include "intake/intake.h"
#include "sources/sources.h"
#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

using namespace kaltex;

namespace {

using support::SaveSolid;
using support::SolidTga;

TEST(MapTextureImage, ExactSpellingAndCaseHint) {
  TempDir dir;
  const std::string root = dir.path() + "/";
  dir.Write("a/both.png", "x");
  dir.Write("a/both.tga", "x");       // .tga comes first
  dir.Write("a/late.gif", "x");
  dir.Write("a/upper.PNG", "x");      // the extension differs in case
  dir.Write("A/B/deep.tga", "x");     // the folders differ in case
  dir.Write("a/folder.tga/x", "x");   // a folder is no image, in any spelling
  dir.Write("a/Folder.TGA/x", "x");
  dir.Write("a/twice.jpg", "x");      // exact with a later extension wins over
  dir.Write("a/TWICE.tga", "x");      // another case with an earlier one
  const struct {
    const char* name;
    const char* path;       // relative to the folder, "" when none
    const char* otherCase;  // relative to the folder, "" when none
  } cases[] = {
      {"a/both", "a/both.tga", ""},
      {"a/late", "a/late.gif", ""},
      {"a/upper", "", "a/upper.PNG"},
      {"a/b/deep", "", "A/B/deep.tga"},
      {"a/folder", "", ""},
      {"a/twice", "a/twice.jpg", ""},
      {"a/gone", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    MapTextureImage found = FindMapTextureImage(root, c.name, ImageExtensions(), FolderListings());
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found.path, *c.path ? root + c.path : "");
    EXPECT_EQ(found.otherCase, *c.otherCase ? root + c.otherCase : "");
  }
}

// ---------------------------------------------------------------------------
// Through the real program
// ---------------------------------------------------------------------------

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
