// What a new user meets first, through the real program: a misspelt option
// names the one meant, a missing palette says what to give, a palette named
// without its extension is found, and a run that did something the user may
// not have meant says so before its report line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

TEST(FirstContact, AMisspeltOptionNamesTheNearestOne) {
  const struct {
    const char* typed;
    const char* meant;  // "" when the line names none
  } cases[] = {
      {"-Subfolder", "-SubFolders"}, {"--subfolder", "-SubFolders"}, {"-SUBFOLDER", "-SubFolders"},
      {"-PALete", "-PALette"},       {"-Replac", "-Replace"},         {"-Outptu", "-Output"},
      {"-Updat", "-Update"},         {"-TrueColour", "-TrueColor"},   {"-Exprot", "-EXport"},
      {"-Xyzzy", ""},                {"-Sub", ""},                    {"-Upd", ""},
      {"-Replacement", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const RunResult run = RunKaltexSplit({"-PAL", "pal.act", c.typed}, dir.path());
    EXPECT_EQ(run.exitCode, 64);
    const std::string hint = *c.meant != '\0' ? std::string(" (did you mean ") + c.meant + "?)" : "";
    EXPECT_EQ(run.err, std::string("   Argument unknown: \"") + c.typed + "\"" + hint + "\n");
  }
}

TEST(FirstContact, AMissingPaletteSaysWhatToGive) {
  TempDir dir;
  dir.Write("art/wall.tga", support::SolidTga(9, 9, 9));
  const RunResult none = RunKaltexSplit({"-F", "art"}, dir.path());
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err,
            "Palette file not found or unspecified\n"
            "Give the game's palette: -PALette pics/colormap.pcx (or the pak0.pak that holds it)\n");
}

// A name without an extension is name.act, or when there is none, the
// first of name.pcx, name.pal, name.lmp that is there.  The file meant is a
// palette, the others are not: the run converts only when it reads the one
// meant.
TEST(FirstContact, APaletteNamedWithoutItsExtensionIsFound) {
  const std::string act = support::GreyAct();
  const std::string pcx = support::Pcx(16, 16, [](int, int) { return uint8_t(3); });
  const std::string pal = "JASC-PAL\r\n0100\r\n256\r\n" + support::Repeat("7 7 7\r\n", 256);
  const struct {
    std::vector<std::string> files;
    const char* used;  // the file the run reads, "" when none
  } cases[] = {
      {{"q2.pcx"}, "q2.pcx"},
      {{"q2.act", "q2.pcx"}, "q2.act"},
      {{"q2.lmp", "q2.pal"}, "q2.pal"},
      {{"q2.lmp"}, "q2.lmp"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.used);
    TempDir dir;
    dir.Write("art/wall.tga", support::SolidTga(7, 7, 7));
    for (const std::string& file : c.files) {
      const std::string extension = file.substr(file.size() - 3);
      const std::string palette = extension == "pcx" ? pcx : extension == "pal" ? pal : act.substr(0, 768);
      dir.Write(file, file == c.used ? palette : "not a palette");
    }
    const RunResult run = RunKaltexSplit({"-PAL", "q2", "-F", "art"}, dir.path());
    if (*c.used == '\0') {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, "q2.act: palette file not found!\n");
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(support::ReadWal(dir / "art/wall.wal").valid);
  }
}

TEST(FirstContact, TransparentPixelsMadeOpaqueAreCounted) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  const auto holed = [](int x, int y) { return support::Rgb(200, 200, 200, (x + y) % 5 == 0 ? 0 : 255); };
  dir.Write("art/fence.tga", support::Tga(16, 16, holed));
  dir.Write("art/grate.tga", support::Tga(16, 16, holed));
  dir.Write("art/faded.tga", support::Tga(16, 16, [](int, int) { return support::Rgb(9, 9, 9, 1); }));
  dir.Write("art/wall.tga", support::SolidTga(100, 100, 100));
  const std::string line = "2 image(s) with transparent pixels made opaque: give -SetAlpha 128 to keep holes\n";
  const RunResult opaque = RunKaltexSplit(WithPalette({"-F", "art", "-R"}), dir.path());
  EXPECT_EQ(opaque.exitCode, 0);
  EXPECT_EQ(opaque.err, line);
  EXPECT_LT(opaque.out.find("Writing art/wall.wal"), opaque.out.find("Converted 4 file(s)"));
  const RunResult kept = RunKaltexSplit(WithPalette({"-F", "art", "-R", "-SA", "128"}), dir.path());
  EXPECT_EQ(kept.err, "");
  // Only the images written count.
  const RunResult one = RunKaltexSplit(WithPalette({"-F", "art", "-R", "art/fence.tga", "art/wall.tga"}), dir.path());
  EXPECT_EQ(one.err, "1 image(s) with transparent pixels made opaque: give -SetAlpha 128 to keep holes\n");
}

// A script that gives neither -Replace, -SKip nor -Update keeps existing
// textures, as the question answered at the end of input says; the run
// says how many, and what to give.
TEST(FirstContact, TexturesKeptBecauseTheInputEndedAreCounted) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  for (const char* name : {"a", "b", "c"}) dir.Write(std::string("art/") + name + ".tga", support::SolidTga(50, 60, 70));
  ASSERT_EQ(RunKaltexSplit(WithPalette({"-F", "art", "art/a.tga", "art/b.tga"}), dir.path()).exitCode, 0);
  const struct {
    std::vector<std::string> more;
    std::string input;
    std::string err;
  } cases[] = {
      {{}, "", "2 texture(s) kept unasked: in scripts give -Replace, -SKip or -Update\n"},
      {{}, "n", "1 texture(s) kept unasked: in scripts give -Replace, -SKip or -Update\n"},
      {{}, "nn", ""},
      {{}, "s", ""},
      {{"-SK"}, "", ""},
      {{"-R"}, "", ""},
      {{"-U"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\" " + (c.more.empty() ? "" : c.more[0]));
    std::vector<std::string> args = {"-F", "art"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const RunResult run = RunKaltexSplit(WithPalette(args), dir.path(), c.input);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, c.err);
    std::remove((dir / "art/c.wal").c_str());
  }
}

TEST(FirstContact, AnExportWithNoTextureSaysSo) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  dir.Write("art/wall.tga", support::SolidTga(1, 2, 3));
  const RunResult run = RunKaltexSplit(WithPalette({"-F", "art", "-EX"}), dir.path());
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "No texture found\n");
  dir.MakeDir("empty");
  const RunResult convert = RunKaltexSplit(WithPalette({"-F", "empty"}), dir.path());
  EXPECT_EQ(convert.exitCode, 5);
  EXPECT_EQ(convert.err, "No image found\n");
}

}  // namespace
