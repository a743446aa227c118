// The real program through a pipe: banner, usage sheet, parser messages,
// switch listing, handler effects and exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// Sets LC_ALL (inherited by the program) for the life of the object.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* locale) {
    // The old value is copied into old_ before setenv runs, because the pointer from getenv points
    // into the environment and need not survive the replacement.
    const char* old = std::getenv("LC_ALL");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("LC_ALL", locale, 1);
  }
  ~ScopedLocale() {
    // An LC_ALL that was not set before is removed rather than set to an empty text, so the next
    // test starts from the environment this one found.
    if (hadOld_) setenv("LC_ALL", old_.c_str(), 1);
    else unsetenv("LC_ALL");
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

using support::Repeat;
using support::Spaces;

const std::string TITLE = "Kaltex Texture Converter    Version 0.5b    by the kaltex authors";
const std::string TAGLINE = "Quake II wall textures from ordinary images";
const std::string LAYOUT =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

// glyph is a string, not a char, because the rule's character is three bytes in UTF-8 and one in
// the C locale. The indents are literal counts and do not follow the length of the texts.
std::string Banner80(const std::string& glyph) {
  std::string rule = Repeat(glyph, 80);
  return rule + "\n" + Spaces(14) + TITLE + "\n" + Spaces(17) + TAGLINE + "\n" + Spaces(1) +
         LAYOUT + "\n" + rule + "\n\n";
}

// The usage sheet as a pipe shows it: descriptions from column 28.
std::string UsageSheet() {
  // -Version, -Quiet, -Output and -Update are in the option table but not in this list. The tests
  // compare the whole sheet, so a printed line for one of them would fail.
  const std::pair<const char*, const char*> lines[] = {
      {"-Help", "Show usage sheet"},
      {"-Replace", "Always overwrite existing files"},
      {"-SKip", "Never overwrite existing files"},
      {"-SubFolders", "Also parse sub folders"},
      {"-NoCheck", "Refuse non-power-of-two sizes"},
      {"-Set16", "Use 16-bit conversion instead of 24"},
      {"-SetAlpha <Threshold>", "Alpha transparency threshold"},
      {"-LookUp <File>", "Color conversion table"},
      {"-PALette <File>", "Palette .act/.pcx/.lmp/.pal (required)"},
      {"-Folder <Path>", "Source directory"},
      {"-Source <File>", "Source .BSP"},
      {"-EXport", "Export .wal textures as PNG images"},
      {"-Jobs <Count>", "Images converted at once (0: one per core)"},
  };
  std::string text = "Syntax: kaltex [Commands]\n";
  for (const auto& line : lines) {
    std::string left = std::string("   ") + line.first;
    // The three leading spaces count towards the 27: "   -Help" is 8 long and gets 19 spaces; the
    // longest, "   -SetAlpha <Threshold>", is 24 and gets 3. The cast keeps the subtraction
    // signed, as size() is unsigned.
    text += left + Spaces(27 - static_cast<int>(left.size())) + line.second + "\n";
  }
  return text + "\nFor more information, please see the readme file.\n";
}

const std::string HEADER = ":: Parsing command line parameters\n";

// A palette the loader accepts: 768 bytes.
void WritePalette(const TempDir& dir, const std::string& name) { dir.Write(name, support::GreyAct()); }

TEST(DriverCli, BannerAndUsageSheetInUtf8) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  RunResult run = RunKaltex({}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner80("\xE2\x94\x80") + UsageSheet());
}

TEST(DriverCli, BannerRuleIsByte196InCLocale) {
  ScopedLocale locale("C");
  TempDir dir;
  RunResult run = RunKaltex({"-Help"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner80("\xC4") + HEADER + UsageSheet());
}

TEST(DriverCli, OnlyEmptyArgumentsCountAsNone) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  // No HEADER is expected, just as for an empty command line. An argument of blanks is different:
  // the parse table below expects it to be reported as a lonely parameter.
  RunResult run = RunKaltex({"", ""}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner80("\xE2\x94\x80") + UsageSheet());
}

struct ParseCase {
  std::vector<std::string> args;
  std::string after;  // everything printed after the banner
  int exitCode;
};

TEST(DriverCli, ParseMessagesAndExitCodes) {
  ScopedLocale locale("C.UTF-8");
  const std::string range = ": <Threshold> must be a value between 0 and 256 (included)\n";
  // Ends the rows whose arguments were all taken without a palette among them, which makes it the
  // sign that the parse got to its end.
  const std::string noPalette = "Palette file not found or unspecified\n";
  // The text is compared in order, so a row also shows how far the parse went. "-SA -1 -r" ends at
  // the bad value and never lists -r. "-PAL", "", "x" skips the empty argument, takes x as the
  // value and adds ".act". "-Folder -Replace" uses "-Replace" as the folder, so no OPTIONS heading
  // appears. 256.5 is refused although it would round to 256: the range is checked before
  // rounding.
  const ParseCase cases[] = {
      {{"-noche"}, HEADER + "   Argument unknown: \"-noche\"\n", 0},
      {{"maps"}, HEADER + "   Lonely parameter: \"maps\"\n", 0},
      {{"   "}, HEADER + "   Lonely parameter: \"   \"\n", 0},
      {{"-r", "--"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" +
                         "   Argument unknown: \"--\"\n", 0},
      {{"-Folder"}, HEADER + "   Missing parameters: \"-Folder <Path>\"\n", 0},
      {{"-sa"}, HEADER + "   Missing parameters: \"-SetAlpha <Threshold>\"\n", 0},
      {{"-PAL", "", "x"}, HEADER + "x.act: palette file not found!\n", 1},
      {{"", "-r"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" + noPalette, 1},
      {{"-PAL", ""}, HEADER + "   Missing parameters: \"-PALette <File>\"\n", 0},
      {{"-SetAlpha", "256.5"}, HEADER + "-SetAlpha" + range, 1},
      {{"-sa", "300"}, HEADER + "-SetAlpha" + range, 1},
      {{"-SA", "-1", "-r"}, HEADER + "-SetAlpha" + range, 1},
      {{"-SetAlpha", "256"}, HEADER + noPalette, 1},
      {{"-SetAlpha", "abc"}, HEADER + noPalette, 1},
      {{"-Replace"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" + noPalette, 1},
      {{"-r", "-SK"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" +
                          "   Never overwrite existing files\n" + noPalette, 1},
      {{"-Replace", "-REPLACE", "-r"},
       HEADER + ":: OPTIONS\n   Always overwrite existing files\n" + noPalette, 1},
      {{" -nocheck "}, HEADER + ":: OPTIONS\n   Refuse non-power-of-two sizes\n" + noPalette, 1},
      {{"-Folder", "-Replace"}, HEADER + noPalette, 1},
      {{"-r", "", "-bogus"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" +
                                 "   Argument unknown: \"-bogus\"\n", 0},
      {{"-Source", "maps/h"}, HEADER + "Forcing BSP filename.\n" + noPalette, 1},
      {{"-Source", "demo.ent"}, HEADER + "Forcing BSP filename.\n" + noPalette, 1},
      {{"-Source", "maps/demo.BSP"}, HEADER + noPalette, 1},
  };
  TempDir dir;
  const std::string banner = Banner80("\xE2\x94\x80");
  for (const ParseCase& c : cases) {
    RunResult run = RunKaltex(c.args, dir.path());
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, banner + c.after);
  }
}

TEST(DriverCli, HelpAfterOtherArgumentsShowsTheSheetAndEndsTheRun) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  // A good palette is in place and named, so the run ends because of -h and not for want of one.
  // The unknown "-bogus" and the 999 out of range stand after -h and must leave no message.
  RunResult run = RunKaltex({"-r", "-PAL", "q2", "-sk", "-h", "-bogus", "-sa", "999"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner80("\xE2\x94\x80") + HEADER + ":: OPTIONS\n" +
                         "   Always overwrite existing files\n" +
                         "   Never overwrite existing files\n" + UsageSheet());
}

TEST(DriverCli, PaletteNameReachesTheLoader) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "b.act");
  // These 9 bytes get refused as a palette while b.act is good; swapping the two names between the
  // runs shows that the last one decides both times.
  dir.Write("a.act", "too short");
  // The later -PALette wins, and the ".act" added to "b" names the real file.
  RunResult good = RunKaltex({"-PALette", "a.act", "-PAL", "b"}, dir.path());
  EXPECT_EQ(good.out.find("Palette file not found"), std::string::npos) << good.out;
  EXPECT_EQ(good.out.find("not an .ACT file"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("No image found\n"), std::string::npos) << good.out;
  EXPECT_EQ(good.exitCode, 5);

  RunResult shortFile = RunKaltex({"-PAL", "b", "-PAL", "a"}, dir.path());
  EXPECT_NE(shortFile.out.find("Specified palette is not an .ACT file\n"), std::string::npos);
  EXPECT_EQ(shortFile.exitCode, 4);
}

TEST(DriverCli, ForcedMapNameIsTheOneLoaded) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  RunResult run = RunKaltex({"-PAL", "q2.act", "-Source", "demo.ent"}, dir.path());
  // The position is where the next search starts, so the load message has to come after the
  // forcing one.
  size_t forced = run.out.find("Forcing BSP filename.\n");
  ASSERT_NE(forced, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Couldn't load demo.bsp (not found)\n", forced), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("No image found\n"), std::string::npos);
  EXPECT_EQ(run.exitCode, 5);
}

TEST(DriverCli, LookUpNameGetsItsExtension) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  // ".dat" is added because the name ends in ".bak"; the ".dat" in the middle does not count. The
  // table is written although the run then ends with 5 for lack of images, and -Set16 keeps it to
  // the reduced size.
  RunResult run = RunKaltex({"-PAL", "q2", "-LU", "table.dat.bak", "-Set16", "-r"}, dir.path());
  EXPECT_TRUE(PathExists(dir / "table.dat.bak.dat")) << run.out;
  EXPECT_FALSE(PathExists(dir / "table.dat.bak"));
  EXPECT_EQ(run.exitCode, 5);
}

TEST(DriverCli, FolderValueIsNormalisedBeforeTheScan) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  dir.MakeDir("art/walls");
  dir.Write("art/walls/tiny.png", "not really a png");
  // The value is trimmed, each backslash becomes "/", and "x/.." cancels out, which leaves
  // art/walls/. No art/x exists, so the path has to be shortened as text, before the file system
  // sees it.
  RunResult run = RunKaltex({"-PAL", "q2", "-F", " art\\x\\..\\walls "}, dir.path());
  EXPECT_NE(run.out.find("art/walls/tiny.png: unable to read!"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Converted 0 file(s) in "), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 7);
}

}  // namespace
