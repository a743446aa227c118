// Maps through the built program: the loading line, the failure line with the
// fall-back to the folder, unsafe names, and a map that names nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace bsp_test;

namespace {

// A folder with a palette and one file the folder scan would find.
struct MapRun {
  TempDir dir;
  MapRun() {
    dir.Write("pal.act", support::GreyAct());
    dir.Write("folder.tga", "not an image");
  }
  RunResult Run(const std::string& map, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"-PALette", "pal.act", "-Source", map};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunKaltex(args, dir.path());
  }
};

// Position of text in out, after position from; npos when missing.
size_t After(const std::string& out, const std::string& text, size_t from) {
  if (from == std::string::npos) return std::string::npos;
  return out.find(text, from);
}

}  // namespace

// A map that cannot be loaded ends the run: its message, nothing
// converted (not the folder instead: a misspelt map name in a script would
// write every image of the tree), exit code 7.
TEST(BspRun, AMapThatCannotBeLoadedEndsTheRun) {
  std::string negative = MapOf({"a"});
  SetLump(negative, 3, 0x90000000u, 8);
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // "not found": no file at all
  } cases[] = {
      {"maps/test.bsp", "", "not found"},
      {"maps/test.map", "", "not found"},
      {"empty.bsp", "", "damaged: empty file"},
      {"magic.bsp", "PK\x03\x04 not a map at all", "not a Quake II map"},
      {"v37.bsp", Map(Records({"a"}), 37), "not a Quake II map: version 37"},
      {"neg.bsp", negative, "damaged: lump 3 out of bounds"},
      {"cut.map", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/wall 0 0 0 1 1\n",
       "damaged: line 5: the text ends inside a brush"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"-SubFolders"}}) {
      MapRun run;
      if (std::string(c.why) != "not found") run.dir.Write(c.name, c.bytes);
      RunResult result = run.Run(c.name, more);
      EXPECT_EQ(result.exitCode, 7) << c.name;
      EXPECT_NE(result.out.find(std::string("Couldn't load ") + c.name + " (" + c.why + ")\n"),
                std::string::npos)
          << c.name << "\n" << result.out;
      EXPECT_EQ(result.out.find("folder.tga"), std::string::npos) << result.out;
      EXPECT_EQ(result.out.find("Converted"), std::string::npos) << result.out;
      EXPECT_FALSE(PathExists(run.dir / "folder.wal"));
    }
  }
}

TEST(BspRun, MapWithoutTexturesEndsWithNoImage) {
  for (bool subFolders : {false, true}) {
    MapRun run;
    run.dir.Write("bare.bsp", Map(""));
    RunResult result = run.Run("bare.bsp", subFolders ? std::vector<std::string>{"-SubFolders"}
                                                      : std::vector<std::string>{});
    EXPECT_NE(result.out.find("Loading \"bare.bsp\"...\nNo image found"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Couldn't load"), std::string::npos);
    EXPECT_EQ(result.out.find("Searching"), std::string::npos);
    EXPECT_EQ(result.out.find("folder.tga"), std::string::npos);
    EXPECT_EQ(result.exitCode, 5);
  }
}

TEST(BspRun, MapListsItsTexturesAndSkipsUnsafeNames) {
  std::string map = MapOf({"wall", "../evil", "wall", "sub/floor", "/abs/x", "../evil"});
  std::string outputs[2];
  for (int pass = 0; pass < 2; ++pass) {
    MapRun run;
    run.dir.Write("maps/m.bsp", map);
    run.dir.Write("sub/ignored.png", "x");
    RunResult result =
        run.Run("maps/m.bsp", pass ? std::vector<std::string>{"-SubFolders"} : std::vector<std::string>{});
    size_t at = After(result.out, "Skipping unsafe texture name: \"../evil\"\n", 0);
    at = After(result.out, "Skipping unsafe texture name: \"/abs/x\"\n", at);
    at = After(result.out, "./wall: image not found!\n", at);
    at = After(result.out, "./sub/floor: image not found!\n", at);
    at = After(result.out, "Converted 0 file(s)", at);
    EXPECT_NE(at, std::string::npos) << result.out;
    size_t first = result.out.find("\"../evil\"");
    EXPECT_EQ(result.out.find("\"../evil\"", first + 1), std::string::npos) << "reported once";
    EXPECT_EQ(result.out.find("folder.tga"), std::string::npos);
    EXPECT_EQ(result.out.find("ignored"), std::string::npos);
    EXPECT_EQ(result.exitCode, 7);
    outputs[pass] = result.out.substr(result.out.find("Loading"));
    outputs[pass] = outputs[pass].substr(0, outputs[pass].find("Converted"));
  }
  EXPECT_EQ(outputs[0], outputs[1]) << "-SubFolders changes nothing for a map";
}

// A map that names one texture under several spellings: one texture, one
// question, converted once.
TEST(BspRun, SpellingsOfOneTextureAreOneTarget) {
  MapRun run;
  run.dir.Write("maps/m.bsp", MapOf({"e1u1/wall", "e1u1//wall", "./e1u1/wall", "e1u1/./wall"}));
  run.dir.Write("e1u1/wall.tga", support::SolidTga(200, 10, 10));
  run.dir.Write("e1u1/wall.wal", "an older texture");
  // Answered No, then Yes: the one question takes the first answer.
  RunResult result = RunKaltex({"-PALette", "pal.act", "-Source", "maps/m.bsp"}, run.dir.path(), "ny");
  EXPECT_EQ(support::Count(result.out, "already exists, replace?"), 1u) << result.out;
  EXPECT_NE(result.out.find("Converted 0 file(s)"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFileBytes(run.dir / "e1u1/wall.wal"), "an older texture");
  EXPECT_EQ(result.exitCode, 0);
  result = RunKaltex({"-PALette", "pal.act", "-Source", "maps/m.bsp", "-Replace"}, run.dir.path());
  EXPECT_NE(result.out.find("Converted 1 file(s)"), std::string::npos) << result.out;
  EXPECT_EQ(support::Count(result.out, "Writing"), 1u) << result.out;
  EXPECT_EQ(result.exitCode, 0);
}

// A map the user may list but not read (run as an unprivileged user, since
// root reads anything): the system's reason, then the folder.
TEST(BspRun, UnreadableMapSaysPermissionDenied) {
  MapRun run;
  std::string map = run.dir.Write("locked.bsp", MapOf({"a"}));
  ASSERT_EQ(chmod(map.c_str(), 0), 0);
  ASSERT_EQ(chmod(run.dir.path().c_str(), 0777), 0);
  RunRequest request;
  request.args = {"-PALette", "pal.act", "-Source", "locked.bsp"};
  request.cwd = run.dir.path();
  request.unprivileged = true;
  const std::string out = RunProcess(request).out;
  EXPECT_NE(After(out, "Couldn't load locked.bsp (Permission denied)", 0), std::string::npos) << out;
}
