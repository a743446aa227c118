// The game's own textures straight from its .pak, through the real program:
// exported as pictures with their sidecars, images stored in an archive
// converted, and an archive never written to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::ReadWal;
using support::SolidTga;

// A game archive with its palette, textures in two folders (one in other
// letter case than a user types it), and the images of an animation.
struct Game {
  TempDir dir;
  Game() {
    dir.Write("q2.act", support::DistinctAct());
    EXPECT_EQ(RunKaltexSplit({"-PAL", "q2.act", "-F", "make/textures", "-SF"}, Made()).exitCode, 0);
    const auto wal = [&](const std::string& name) { return ReadFileBytes(dir / ("make/textures/" + name)); };
    dir.Write("baseq2/pak0.pak",
              support::Pak({{"pics/colormap.pcx", "not the palette used here"},
                            {"textures/e1u1/wall.wal", wal("e1u1/wall.wal")},
                            {"textures/E1U1/Floor.wal", wal("e1u1/floor.wal")},
                            {"textures/e2u1/deep/water.wal", wal("e2u1/deep/water.wal")},
                            {"art/e1u1/+0lamp.tga", SolidTga(250, 250, 10)},
                            {"art/e1u1/+1lamp.tga", SolidTga(10, 10, 250)}}));
  }
  // Writes the textures the archive will hold, made by kaltex itself.
  std::string Made() {
    dir.Write("make/textures/e1u1/wall.tga", SolidTga(200, 10, 10));
    dir.Write("make/textures/e1u1/floor.tga", SolidTga(10, 200, 10));
    dir.Write("make/textures/e2u1/deep/water.tga", SolidTga(10, 10, 200));
    dir.Write("make/textures/e2u1/deep/water.wal_json", R"({"flags": ["WARP", "TRANS33"], "contents": "WATER"})");
    return dir.path();
  }
  RunResult Run(const std::vector<std::string>& more) const {
    return RunKaltexSplit(WithPalette(more, "q2.act"), dir.path());
  }
};

TEST(GameArchive, TheGamesTexturesGoOutAsPicturesWithTheirSidecars) {
  Game game;
  const std::string before = ReadFileBytes(game.dir / "baseq2/pak0.pak");
  const RunResult out = game.Run({"-F", "baseq2/pak0.pak/TEXTURES", "-SF", "-EX", "-O", "art"});
  ASSERT_EQ(out.exitCode, 0) << out.out << out.err;
  EXPECT_EQ(FilesBelow(game.dir / "art"),
            (std::vector<std::string>{"E1U1/Floor.png", "E1U1/Floor.wal_json", "e1u1/wall.png",
                                      "e1u1/wall.wal_json", "e2u1/deep/water.png",
                                      "e2u1/deep/water.wal_json"}));
  EXPECT_NE(ReadFileBytes(game.dir / "art/e2u1/deep/water.wal_json").find(R"("flags": ["WARP", "TRANS33"])"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(game.dir / "baseq2/pak0.pak"), before);  // only read
  // Back in, into a game tree of its own: the very textures.
  const RunResult back = game.Run({"-F", "art", "-SF", "-O", "mod/textures"});
  ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(ReadWal(game.dir / "mod/textures/e2u1/deep/water.wal").bytes,
            ReadWal(game.dir / "make/textures/e2u1/deep/water.wal").bytes);
  // One texture named inside the archive, in any letter case.
  const RunResult one = game.Run({"-F", "baseq2/pak0.pak/textures", "-EX", "-O", "one",
                                  "baseq2/pak0.pak/textures/E1U1/WALL.wal"});
  ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
  EXPECT_EQ(FilesBelow(game.dir / "one"), (std::vector<std::string>{"E1U1/WALL.png", "E1U1/WALL.wal_json"}));
}

TEST(GameArchive, ImagesStoredInAnArchiveConvertWithTheirFrames) {
  Game game;
  const RunResult run = game.Run({"-F", "baseq2/pak0.pak/art", "-SF", "-O", "game/textures"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(ReadWal(game.dir / "game/textures/e1u1/+0lamp.wal").next, "e1u1/+1lamp");
  EXPECT_EQ(ReadWal(game.dir / "game/textures/e1u1/+1lamp.wal").next, "e1u1/+0lamp");
  // The textures of a map, their images in the archive.
  game.dir.Write("maps/m.map", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/+1lamp 0 0 0 1 1\n}\n}\n");
  const RunResult map = game.Run({"-F", "baseq2/pak0.pak/ART", "-S", "maps/m.map", "-O", "mapped"});
  EXPECT_EQ(map.exitCode, 0) << map.out << map.err;
  EXPECT_EQ(ReadWal(game.dir / "mapped/e1u1/+1lamp.wal").next, "e1u1/+0lamp");
  // -Update: up to date while the archive stays the same, written again
  // once it is replaced (even by one with an older time).
  const std::vector<std::string> update = {"-F", "baseq2/pak0.pak/art", "-SF", "-O", "game/textures", "-U"};
  const RunResult same = game.Run(update);
  EXPECT_NE(same.out.find("Converted 0 file(s) in 0s, 2 up to date"), std::string::npos) << same.out;
  game.dir.Write("new.pak", support::Pak({{"art/e1u1/+0lamp.tga", SolidTga(1, 2, 3)},
                                          {"art/e1u1/+1lamp.tga", SolidTga(4, 5, 6)}}));
  RunCommand("touch -d '2001-01-01' '" + game.dir / "new.pak" + "' && mv '" + game.dir / "new.pak" + "' '" +
             game.dir / "baseq2/pak0.pak" + "'");
  const RunResult replaced = game.Run(update);
  EXPECT_NE(replaced.out.find("Converted 2 file(s) in "), std::string::npos) << replaced.out;
}

// The zip archives later engines load hold the same: the palette, the
// textures to export, the images to convert.
TEST(GameArchive, ZipArchivesOfLaterEngines) {
  Game game;
  const auto wal = [&](const std::string& name) {
    return ReadFileBytes(game.dir / ("make/textures/" + name));
  };
  support::WriteZip(game.dir / "baseq2/pak9.pk3",
                    {{"pics/colormap.pcx", ""},
                     {"textures/e1u1/wall.wal", wal("e1u1/wall.wal")},
                     {"textures/e2u1/deep/water.wal", wal("e2u1/deep/water.wal")},
                     {"art/e1u1/+0lamp.tga", SolidTga(250, 250, 10)},
                     {"art/e1u1/+1lamp.tga", SolidTga(10, 10, 250)}});
  const RunResult out = game.Run({"-F", "baseq2/pak9.pk3/textures", "-SF", "-EX", "-O", "art"});
  ASSERT_EQ(out.exitCode, 0) << out.out << out.err;
  EXPECT_EQ(FilesBelow(game.dir / "art"),
            (std::vector<std::string>{"e1u1/wall.png", "e1u1/wall.wal_json", "e2u1/deep/water.png",
                                      "e2u1/deep/water.wal_json"}));
  const RunResult in = game.Run({"-F", "baseq2/pak9.pk3/art", "-SF", "-O", "game/textures"});
  ASSERT_EQ(in.exitCode, 0) << in.out << in.err;
  EXPECT_EQ(ReadWal(game.dir / "game/textures/e1u1/+0lamp.wal").next, "e1u1/+1lamp");
  // An empty colormap.pcx is no palette.
  const RunResult palette = RunKaltexSplit({"-PAL", "baseq2/pak9.pk3", "-F", "art"}, game.dir.path());
  EXPECT_EQ(palette.exitCode, 4) << palette.out << palette.err;
}

// An archive is only read: without -Output nothing is done; a damaged one,
// or a folder it does not hold, says so.
TEST(GameArchive, NeverWrittenToAndRefusedWhenDamaged) {
  Game game;
  game.dir.Write("baseq2/bad.pak", support::Pak({{"textures/a.wal", "x"}}).substr(0, 30));
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* problem;
  } cases[] = {
      {{"-F", "baseq2/pak0.pak/textures", "-SF", "-EX"}, 64,
       "baseq2/pak0.pak: an archive is read-only, give -Output!\n"},
      {{"-F", "art", "baseq2/pak0.pak/art/e1u1/+0lamp.tga"}, 64,
       "baseq2/pak0.pak: an archive is read-only, give -Output!\n"},
      {{"-F", "baseq2/bad.pak/textures", "-SF", "-EX", "-O", "x"}, 5,
       "Couldn't load baseq2/bad.pak (damaged: directory outside the file)\nNo texture found\n"},
      {{"-F", "baseq2/pak0.pak/sound", "-SF", "-EX", "-O", "x"}, 5,
       "baseq2/pak0.pak/sound: folder not found!\nNo texture found\n"},
  };
  const std::string before = ReadFileBytes(game.dir / "baseq2/pak0.pak");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult run = game.Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_EQ(run.err, c.problem);
    EXPECT_FALSE(PathExists(game.dir / "x"));
  }
  EXPECT_EQ(ListNames(game.dir / "baseq2"), (std::vector<std::string>{"bad.pak", "pak0.pak"}));
  EXPECT_EQ(ReadFileBytes(game.dir / "baseq2/pak0.pak"), before);
}

// Maps made by real map compilers (outside the project, when they are
// there), packed into an archive: their textures are read from the map in
// the archive as from the map on disk.
TEST(GameArchive, RealMapsPackedIntoAnArchive) {
  const std::string realData = SourceDir() + "/../shared/realdata/";
  const struct {
    const char* file;
    const char* texture;
  } maps[] = {{"vgio-test.bsp", "e1u1/floor3_2"}, {"mp_lobby.bsp", "e1u1/c_met7_2"}};
  if (!PathExists(realData + maps[0].file)) GTEST_SKIP() << "no real maps at " << realData;
  for (const auto& m : maps) {
    SCOPED_TRACE(m.file);
    TempDir dir;
    dir.Write("q2.act", support::DistinctAct());
    dir.Write(std::string("textures/") + m.texture + ".tga", SolidTga(120, 60, 30));
    dir.Write("baseq2/pak0.pak", support::Pak({{std::string("maps/") + m.file, ReadFileBytes(realData + m.file)}}));
    const RunResult run = RunKaltexSplit(
        {"-PAL", "q2.act", "-F", "textures", "-S", std::string("baseq2/pak0.pak/maps/") + m.file}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ReadWal(dir / (std::string("textures/") + m.texture + ".wal")).name, m.texture);
  }
}

}  // namespace
