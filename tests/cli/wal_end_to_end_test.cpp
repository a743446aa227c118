// .wal files made by the real program from real image files, read back by a
// little reader of the tests' own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::ReadWal;
using support::Tga;
using support::WalFile;

// Fills the temporary folder with a copy of the shipped example, so that the run writes its
// textures there and not into the source tree.
std::string CopyExample(const TempDir& dir) {
  // The "/." makes cp copy what is inside examples, not the folder itself, so kaltex.act and
  // textures/ land directly in the temporary folder, where the relative arguments of the run find
  // them.
  const std::string command = "cp -r '" + SourceDir() + "/examples/.' '" + dir.path() + "'";
  // EXPECT, as gtest's ASSERT macros return without a value and don't compile in a function that
  // returns a string.
  EXPECT_EQ(std::system(command.c_str()), 0);
  return dir.path();
}

TEST(WalEndToEnd, ShippedExampleConverts) {
  TempDir dir;
  CopyExample(dir);
  const RunResult run = RunKaltex(
      {"-PALette", "kaltex.act", "-Folder", "textures", "-SubFolders", "-Replace", "-SetAlpha", "128"},
      dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  struct Expected {
    std::string texture;
    uint32_t width, height;
    std::string next;
  };
  // The last field is the frame that follows in the animation: +0light leads to +1light and that
  // one back to +0light, closing the loop. It is empty for a texture that isn't animated.
  const Expected expected[] = {
      {"anim/+0light", 32, 32, "anim/+1light"},
      {"anim/+1light", 32, 32, "anim/+0light"},
      {"base/brick", 64, 64, ""},
      {"base/floor", 32, 32, ""},
      {"base/stone", 64, 32, ""},
      {"glass/window", 32, 32, ""},
      {"metal/plate", 32, 32, ""},
  };
  // Files under textures/, named after it.
  for (const Expected& e : expected) {
    const WalFile wal = ReadWal(dir / ("textures/" + e.texture + ".wal"));
    EXPECT_TRUE(wal.valid) << e.texture;
    EXPECT_EQ(wal.name, e.texture);
    EXPECT_EQ(wal.width, e.width) << e.texture;
    EXPECT_EQ(wal.height, e.height) << e.texture;
    EXPECT_EQ(wal.next, e.next) << e.texture;
    EXPECT_NE(run.out.find("Writing textures/" + e.texture + ".wal..."), std::string::npos) << run.out;
  }
  // Searched as one string, so the frame line must come directly after the "Writing" line of its
  // own texture.
  EXPECT_NE(run.out.find("Writing textures/anim/+0light.wal...\nNext frame: anim/+1light\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Converted 7 file(s)"), std::string::npos) << run.out;
  size_t nextLines = 0;
  for (size_t at = run.out.find("Next frame: "); at != std::string::npos;
       at = run.out.find("Next frame: ", at + 1)) {
    ++nextLines;
  }
  EXPECT_EQ(nextLines, 2u) << run.out;  // the animated pair only
  // The window's upper panes are clear, the lower ones half opaque: with
  // threshold 128 only the upper ones become 255.  Rows are stored top down.
  const WalFile window = ReadWal(dir / "textures/glass/window.wal");
  // Stops here if the file can't be read, since the lines below index straight into its bytes.
  ASSERT_TRUE(window.valid);
  // Pixels start after the 100-byte header, one byte each, 32 to a row: row 8, column 8 is byte
  // 100 + 256 + 8 = 364. The cast is needed where char is signed, as index 255 would otherwise
  // compare as -1.
  EXPECT_EQ(uint8_t(window.bytes[100 + 8 * 32 + 8]), 255);
  EXPECT_NE(uint8_t(window.bytes[100 + 24 * 32 + 8]), 255);
  EXPECT_NE(uint8_t(window.bytes[100 + 1 * 32 + 1]), 255);  // the frame
}

TEST(WalEndToEnd, TopRowOfThePictureComesFirst) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  std::vector<uint32_t> pixels(16 * 16, 0xFF0000FF);           // blue
  for (int x = 0; x < 16; ++x) pixels[size_t(x)] = 0xFFFF0000;  // top row red
  dir.Write("img/flag.tga", Tga(16, pixels));
  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "img"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const WalFile wal = ReadWal(dir / "img/flag.wal");
  ASSERT_TRUE(wal.valid);
  // 100 bytes of header and four sizes of the picture, each half as wide and high as the one
  // before: 256 + 64 + 16 + 4 = 340.
  EXPECT_EQ(wal.bytes.size(), 440u);
  // The folder given is part of the name here, unlike "textures" in the shipped example, which is
  // left out.
  EXPECT_EQ(wal.name, "img/flag");
  EXPECT_EQ(wal.bytes.substr(100, 16), std::string(16, char(1)));            // top: red
  EXPECT_EQ(wal.bytes.substr(100 + 15 * 16, 16), std::string(16, char(2)));  // bottom: blue
}

TEST(WalEndToEnd, NameOf32BytesIsRefusedBeforeWriting) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  // 26 letters, so with the slash a file's stem has 4 bytes left before the name reaches 32:
  // "ok31" makes 31 and passes, "short" makes 32 and "0123456789" 37. The name field holds 32
  // bytes including its closing zero.
  const std::string folder = "abcdefghijklmnopqrstuvwxyz";
  dir.Write(folder + "/0123456789.tga", Tga(16, std::vector<uint32_t>(256, 0xFF0000FF)));
  dir.Write(folder + "/ok31.tga", Tga(16, std::vector<uint32_t>(256, 0xFF0000FF)));
  dir.Write(folder + "/short.tga", Tga(16, std::vector<uint32_t>(256, 0xFF0000FF)));  // 32 bytes
  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", folder}, dir.path());
  EXPECT_EQ(run.exitCode, 7) << run.out;  // one image was not converted
  const std::string path = folder + "/0123456789.wal";
  EXPECT_NE(run.out.find(path + ": texture name too long!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Writing " + path), std::string::npos) << run.out;
  EXPECT_FALSE(PathExists(dir / path));
  EXPECT_NE(run.out.find(folder + "/short.wal: texture name too long!\n"), std::string::npos);
  EXPECT_TRUE(ReadWal(dir / (folder + "/ok31.wal")).valid);
}

// Runs kaltex as the unprivileged user nobody; stdout and stderr together.
RunResult RunAsNobody(const std::vector<std::string>& args, const std::string& cwd) {
  RunRequest request;
  request.args = args;
  request.cwd = cwd;
  // Root may write into a folder whatever its mode, so the test would not see the failure if it
  // ran as root.
  request.unprivileged = true;
  return RunProcess(request);
}

TEST(WalEndToEnd, UnwritableFolderGivesExitCodeSixAndKeepsTheOldFile) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  dir.Write("locked/wall.tga", Tga(16, std::vector<uint32_t>(256, 0xFF0000FF)));
  const std::string old = "old texture, not to be lost";
  dir.Write("locked/wall.wal", old);
  // Only after both files are in place: without write permission on the folder no entry can be
  // created, renamed or removed in it.
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
  const RunResult run = RunAsNobody({"-PALette", "pal.act", "-Folder", "locked", "-Replace"}, dir.path());
  EXPECT_EQ(run.exitCode, 6) << run.out;
  EXPECT_NE(run.out.find("locked/wall.wal: unable to write!"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "locked/wall.wal"), old);
  // The exact list also shows that no temporary file stays behind after the failed write.
  EXPECT_EQ(ListNames(dir / "locked"), (std::vector<std::string>{"wall.tga", "wall.wal"}));
}

TEST(WalEndToEnd, TargetThatIsAFolderGivesExitCodeSix) {
  TempDir dir;
  dir.Write("pal.act", support::SmallAct());
  dir.Write("img/a.tga", Tga(16, std::vector<uint32_t>(256, 0xFF0000FF)));
  dir.Write("img/b.tga", Tga(16, std::vector<uint32_t>(256, 0xFF0000FF)));
  // Makes a.wal a folder with something in it, which a file can't be renamed over; the file inside
  // shows later that it wasn't cleared away either.
  dir.Write("img/a.wal/keep", "keep");
  const RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "img", "-Replace"}, dir.path());
  EXPECT_EQ(run.exitCode, 6) << run.out;
  EXPECT_NE(run.out.find("img/a.wal: unable to write!"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "img/a.wal/keep"), "keep");
  EXPECT_TRUE(ReadWal(dir / "img/b.wal").valid);  // the run went on
  EXPECT_EQ(ListNames(dir / "img"), (std::vector<std::string>{"a.tga", "a.wal", "b.tga", "b.wal"}));
}

}  // namespace
