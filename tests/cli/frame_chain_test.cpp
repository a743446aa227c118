// Texture names and next animation frames through the real program, in a
// game folder: names that do not depend on how the folder was typed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::ParseWal;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// The upper eight rows are red and the lower eight blue, so this frame's texels differ from those
// of the striped one.
uint32_t RedOverBlue(unsigned, unsigned y) { return y < 8 ? kRed : kBlue; }
// Red and blue blocks four pixels wide that shift with each row: at y = 0 the block at x = 0 gives
// 0 and is red, the one at x = 4 gives 1 and is blue, and that one turns red at y = 2, where the
// sum is 3.
uint32_t Stripes(unsigned x, unsigned y) { return (x / 4 + y) % 3 == 0 ? kRed : kBlue; }

// A game folder: baseq2/textures/e1u1 with a still texture and a two-frame
// animation.
struct GameFolder {
  // Must stay the first member: the initialisers below write into it, and members are initialised
  // in the order they are declared.
  TempDir dir;
  std::string palette = dir.Write("pal.act", support::SmallAct());
  std::string base = dir.MakeDir("baseq2");
  std::string set = dir.MakeDir("baseq2/textures/e1u1");
  GameFolder() {
    dir.Write("baseq2/textures/e1u1/wall.tga", support::Tga(16, 16, Stripes));
    dir.Write("baseq2/textures/e1u1/+0light.tga", support::Tga(16, 16, RedOverBlue, true, false));
    dir.Write("baseq2/textures/e1u1/+1light.tga", support::Tga(16, 16, Stripes, true, false));
  }
  // The order is still texture, frame 0, frame 1; the test picks the files by these positions.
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
  // One folder reached four ways: relative to the game folder, as the current folder, by the path
  // MakeDir returned from the root, and through "..".
  const Spelling spellings[] = {
      {game.base, {"-Folder", "textures/e1u1"}},
      {game.set, {}},
      {"/", {"-Folder", game.set}},
      {game.set, {"-Folder", "../e1u1/."}},
  };
  std::vector<std::string> first;
  for (const Spelling& s : spellings) {
    // From the second spelling on, the textures of the run before exist. Without -Replace they
    // would be kept at the end of input, and the comparison would only see old files.
    std::vector<std::string> args = {"-PALette", game.palette, "-Replace"};
    args.insert(args.end(), s.folder.begin(), s.folder.end());
    const RunResult run = RunKaltex(args, s.cwd);
    ASSERT_EQ(run.exitCode, 0) << s.cwd << "\n" << run.out;
    const std::vector<std::string> files = game.Outputs();
    // A 100-byte header and four mip levels of a 16x16 image: 100 + 256 + 64 + 16 + 4 = 440. The
    // check stops the test before a short file is parsed.
    ASSERT_EQ(files[0].size(), 440u) << run.out;
    EXPECT_EQ(ParseWal(files[0]).name, "e1u1/wall");
    EXPECT_EQ(ParseWal(files[0]).next, "");
    EXPECT_EQ(ParseWal(files[1]).name, "e1u1/+0light");
    EXPECT_EQ(ParseWal(files[1]).next, "e1u1/+1light");
    EXPECT_EQ(ParseWal(files[2]).name, "e1u1/+1light");
    // The last frame leads back to the first, so the two form a loop.
    EXPECT_EQ(ParseWal(files[2]).next, "e1u1/+0light");
    EXPECT_NE(run.out.find("Next frame: e1u1/+1light\n"), std::string::npos) << run.out;
    // The first spelling sets the bytes that the later ones must match.
    if (first.empty()) first = files;
    EXPECT_EQ(files, first) << "from " << s.cwd;
  }
}

// Folder names that once shortened the texture name: a "Textures" folder in
// another letter case, a ":" in a folder name.
TEST(NamesInTheGame, FolderLetterCaseAndColonsDoNotShortenTheName) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  dir.Write("q2:mod/Textures/city:1/+0sign.tga", support::Tga(16, 16, Stripes));
  dir.Write("q2:mod/Textures/city:1/+1sign.tga", support::Tga(16, 16, Stripes));
  const RunResult run =
      RunKaltex({"-PALette", "pal.act", "-Folder", "q2:mod/Textures/city:1"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string wal = ReadFileBytes(dir / "q2:mod/Textures/city:1/+0sign.wal");
  ASSERT_EQ(wal.size(), 440u) << run.out;
  EXPECT_EQ(ParseWal(wal).name, "city:1/+0sign");
  EXPECT_EQ(ParseWal(wal).next, "city:1/+1sign");
}

// The name field keeps room for its zero: 31 bytes are written, 32 refused.
TEST(NamesInTheGame, ThirtyTwoBytesAreRefusedThirtyOneWritten) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  const std::string set = "textures/" + std::string(20, 's');  // name: 20 + "/" + file
  dir.Write(set + "/" + std::string(10, 'a') + ".tga", support::Tga(16, 16, Stripes));  // 31
  dir.Write(set + "/" + std::string(11, 'b') + ".tga", support::Tga(16, 16, Stripes));  // 32
  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", set}, dir.path());
  const std::string refused = set + "/" + std::string(11, 'b') + ".wal";
  EXPECT_NE(run.out.find(refused + ": texture name too long!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Writing " + refused), std::string::npos) << run.out;
  EXPECT_FALSE(PathExists(dir / refused));
  const std::string wal = ReadFileBytes(dir / (set + "/" + std::string(10, 'a') + ".wal"));
  ASSERT_EQ(wal.size(), 440u) << run.out;
  // Compares the whole 32-byte field: 20 + 1 + 10 name bytes, then the zero. It is added as a char
  // because a "\0" literal would append nothing.
  EXPECT_EQ(wal.substr(0, 32), std::string(20, 's') + "/" + std::string(10, 'a') + '\0');
}

}  // namespace
