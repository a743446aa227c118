// The real program through pipes: banner, usage sheet, parser messages,
// switch listing, handler effects, exit codes, the version line, long
// spellings and "=" values, the two output streams and -Quiet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// Sets LC_ALL (inherited by the program) for the life of the object.
class ScopedLocale {
 public:
  // Build the object before starting the program, because a child process gets the environment as
  // it stands at launch. LC_ALL belongs to the whole test process, so two objects with different
  // locales must not be in use on separate threads.
  explicit ScopedLocale(const char* locale) {
    const char* old = std::getenv("LC_ALL");
    hadOld_ = old != nullptr;
    // The text is copied before setenv runs, since changing the variable may invalidate the
    // pointer that getenv returned.
    if (hadOld_) old_ = old;
    setenv("LC_ALL", locale, 1);
  }
  // Puts the environment back even when an ASSERT leaves the test early, so that a later test does
  // not inherit this locale.
  ~ScopedLocale() {
    if (hadOld_) setenv("LC_ALL", old_.c_str(), 1);
    else unsetenv("LC_ALL");
  }

 private:
  // Tells an LC_ALL that was unset from one that was set but empty: the first must be removed
  // again, the second restored as "".
  bool hadOld_ = false;
  std::string old_;
};

using support::Repeat;
using support::Spaces;

const std::string TITLE = "Kaltex Texture Converter    Version 0.5b    by the kaltex authors";
const std::string TAGLINE = "Quake II wall textures from ordinary images";
const std::string LAYOUT =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

// The glyph is a string because its length in bytes depends on the locale: the UTF-8 rule is 80
// times three bytes, the C locale's 80 single bytes. The three text lines, indent included, take
// 79, 60 and 79 columns, so none of them fills a row.
std::string Banner80(const std::string& glyph) {
  std::string rule = Repeat(glyph, 80);
  // The rules fill the 80 columns: the line break after them adds no empty line.
  return rule + "\n" + Spaces(14) + TITLE + "\n" + Spaces(17) + TAGLINE + "\n" + Spaces(1) +
         LAYOUT + "\n" + rule + "\n";
}

// The usage sheet as a pipe shows it: descriptions from column 28.
std::string UsageSheet() {
  // The rows stand in the order the program prints them, and the tests compare the whole output,
  // so a new, moved or reworded option must be changed here too.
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
      {"-Version", "Show the version and stop"},
      {"-Quiet", "Only problems and the report"},
      {"-Output <Path>", "Write textures under this folder"},
      {"-Update", "Convert only images newer than their textures"},
      {"-SHrink <Factor>", "Make textures 1/n the size of their images"},
      {"-TrueColor", "Also put the images beside their textures for ports"},
  };
  std::string text = "Syntax: kaltex [Commands] [image ...]\n";
  for (const auto& line : lines) {
    // Three spaces of indent, then padding up to 27 columns. The longest entry, "-SetAlpha
    // <Threshold>", has 21 characters: 3 + 21 = 24, which leaves 3 spaces. An entry of more than
    // 24 characters would make the padding negative.
    std::string left = std::string("   ") + line.first;
    text += left + Spaces(27 - static_cast<int>(left.size())) + line.second + "\n";
  }
  // The last row has already ended its line, so the "\n" in front gives one empty line before the
  // closing sentence.
  return text + "\nFor more information: man kaltex\n";
}

// Expected as soon as one argument is not empty. With no arguments, or only empty ones, the sheet
// follows the banner directly.
const std::string HEADER = ":: Parsing command line parameters\n";

// A palette the loader accepts: 768 bytes.
void WritePalette(const TempDir& dir, const std::string& name) { dir.Write(name, support::GreyAct()); }

TEST(DriverCli, BannerAndUsageSheetInUtf8) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  // No argument at all is not a mistake: the sheet is shown and the exit code is 0.
  RunResult run = RunKaltex({}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner80("\xE2\x94\x80") + UsageSheet());
}

TEST(DriverCli, BannerRuleIsByte196InCLocale) {
  ScopedLocale locale("C");
  TempDir dir;
  RunResult run = RunKaltex({"-Help"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  // Asking for the sheet with -Help goes through the parser, so HEADER stands between the banner
  // and the sheet, unlike in the run without arguments.
  EXPECT_EQ(run.out, Banner80("\xC4") + HEADER + UsageSheet());
}

TEST(DriverCli, OnlyEmptyArgumentsCountAsNone) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  // Two empty strings are still two entries in argv. The missing HEADER in the expected text shows
  // that they are not counted.
  RunResult run = RunKaltex({"", ""}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner80("\xE2\x94\x80") + UsageSheet());
}

// One command line and the exact text it must give. The comparison is for equality, so an extra
// line fails a case just as a missing one does.
struct ParseCase {
  std::vector<std::string> args;
  std::string after;  // everything printed after the banner
  int exitCode;
};

TEST(DriverCli, ParseMessagesAndExitCodes) {
  ScopedLocale locale("C.UTF-8");
  // Begins at the colon because the option's name is put in front, and that is the full
  // "-SetAlpha" even when "-sa" or "-SA" was typed. The upper end is part of the range: 256 passes
  // and 256.5 does not; in hexadecimal 0x80 (128) passes and 0x101 (257) does not.
  const std::string range = ": <Threshold> must be a value between 0 and 256 (included)\n";
  // In the table this text marks a command line that was accepted: parsing came to its end, and
  // the run stopped with 1 only for want of a palette.
  const std::string noPalette =
      "Palette file not found or unspecified\n"
      "Give the game's palette: -PALette pics/colormap.pcx (or the pak0.pak that holds it)\n";
  // Every mistake on the command line ends the run with 64.
  const ParseCase cases[] = {
      {{"-noche"}, HEADER + "   Argument unknown: \"-noche\" (did you mean -NoCheck?)\n", 64},
      // A word that belongs to no option names an image: the run goes on.
      {{"maps"}, HEADER + noPalette, 1},
      {{"-r", "--"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" +
                         "   Argument unknown: \"--\"\n", 64},
      {{"-Folder"}, HEADER + "   Missing parameters: \"-Folder <Path>\"\n", 64},
      {{"-sa"}, HEADER + "   Missing parameters: \"-SetAlpha <Threshold>\"\n", 64},
      // An empty value, or an option where a value belongs, is missing.
      {{"-PAL", "", "x"}, HEADER + "   Missing parameters: \"-PALette <File>\"\n", 64},
      {{"-O", "", "-Update"}, HEADER + "   Missing parameters: \"-Output <Path>\"\n", 64},
      {{"-Folder", "-Replace"}, HEADER + "   Missing parameters: \"-Folder <Path>\"\n", 64},
      {{"-PAL", "--sk"}, HEADER + "   Missing parameters: \"-PALette <File>\"\n", 64},
      {{"-PAL", "-F=x"}, HEADER + "-F=x.act: palette file not found!\n", 1},
      // A value after "=" loses the spaces at both of its ends.
      {{"-PAL=  x "}, HEADER + "x.act: palette file not found!\n", 1},
      {{"", "-r"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" + noPalette, 1},
      {{"-PAL", ""}, HEADER + "   Missing parameters: \"-PALette <File>\"\n", 64},
      {{"-PAL="}, HEADER + "   Missing parameters: \"-PALette <File>\"\n", 64},
      {{"-SetAlpha", "256.5"}, HEADER + "-SetAlpha" + range, 64},
      {{"-sa", "300"}, HEADER + "-SetAlpha" + range, 64},
      {{"-SA", "-1", "-r"}, HEADER + "-SetAlpha" + range, 64},
      {{"-SetAlpha", "256"}, HEADER + noPalette, 1},
      {{"-SetAlpha", "abc"}, HEADER + "-SetAlpha" + range, 64},
      {{"-sa", "12abc"}, HEADER + "-SetAlpha" + range, 64},
      {{"-sa=0x101"}, HEADER + "-SetAlpha" + range, 64},
      {{"-SetAlpha", "0x80"}, HEADER + noPalette, 1},
      {{"-Jobs", "x"}, HEADER + "-Jobs: <Count> must be a value between 0 and 256 (included)\n", 64},
      {{"-Replace"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" + noPalette, 1},
      {{"-r", "-SK"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" +
                          "   Never overwrite existing files\n" + noPalette, 1},
      {{"-Replace", "-REPLACE", "-r"},
       HEADER + ":: OPTIONS\n   Always overwrite existing files\n" + noPalette, 1},
      {{" -nocheck "}, HEADER + ":: OPTIONS\n   Refuse non-power-of-two sizes\n" + noPalette, 1},
      {{"-r", "", "-bogus"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" +
                                 "   Argument unknown: \"-bogus\"\n", 64},
      {{"--replace", "--SK"}, HEADER + ":: OPTIONS\n   Always overwrite existing files\n" +
                                  "   Never overwrite existing files\n" + noPalette, 1},
      {{"--replace=yes"}, HEADER + "   Argument unknown: \"--replace=yes\"\n", 64},
      {{"---r"}, HEADER + "   Argument unknown: \"---r\"\n", 64},
      {{"x=y"}, HEADER + noPalette, 1},
      {{"-Source", "maps/h"}, HEADER + "Forcing BSP filename.\n" + noPalette, 1},
      {{"-Source", "demo.ent"}, HEADER + "Forcing BSP filename.\n" + noPalette, 1},
      {{"-Source=demo.ent"}, HEADER + "Forcing BSP filename.\n" + noPalette, 1},
      {{"-Source", "maps/demo.BSP"}, HEADER + noPalette, 1},
  };
  // One folder serves every case and no palette is ever put in it, so even a correct command line
  // stops before any conversion.
  TempDir dir;
  const std::string banner = Banner80("\xE2\x94\x80");
  for (const ParseCase& c : cases) {
    RunResult run = RunKaltex(c.args, dir.path());
    // Names the failing case by its first one or two arguments, so each row needs at least one.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(run.exitCode, c.exitCode);
    // The banner is compared too. Rows that give two options also check that ":: OPTIONS" is
    // printed once, above the first of them.
    EXPECT_EQ(run.out, banner + c.after);
  }
}

TEST(DriverCli, HelpAfterOtherArgumentsShowsTheSheetAndEndsTheRun) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  // The unknown option and the 999, which is out of range, come after -h. Exit code 0 and no
  // message about them show that parsing stopped at -h, while the options before it were already
  // listed.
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
  // A file that exists but is refused: had the first -PALette been used, the run would complain
  // about its contents.
  dir.Write("a.act", "too short");
  // The later -PALette wins, and the ".act" added to "b" names the real file.
  RunResult good = RunKaltex({"-PALette", "a.act", "-PAL", "b"}, dir.path());
  EXPECT_EQ(good.out.find("Palette file not found"), std::string::npos) << good.out;
  EXPECT_EQ(good.out.find("not an .ACT file"), std::string::npos) << good.out;
  // Getting as far as the search for images proves that the palette was accepted. The folder holds
  // none, hence exit code 5.
  EXPECT_NE(good.out.find("No image found\n"), std::string::npos) << good.out;
  EXPECT_EQ(good.exitCode, 5);

  // The same two files in the other order, now without extensions: the last one is the bad file,
  // so the run ends with 4.
  RunResult shortFile = RunKaltex({"-PAL", "b", "-PAL", "a"}, dir.path());
  EXPECT_NE(shortFile.out.find("Specified palette is not an .ACT file\n"), std::string::npos);
  EXPECT_EQ(shortFile.exitCode, 4);
}

TEST(DriverCli, ForcedMapNameIsTheOneLoaded) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  RunResult run = RunKaltex({"-PAL", "q2.act", "-Source", "demo.ent"}, dir.path());
  size_t forced = run.out.find("Forcing BSP filename.\n");
  ASSERT_NE(forced, std::string::npos) << run.out;
  // The search starts at the "Forcing" line, so the order of the two messages is checked as well.
  // The extension was replaced, not added to: demo.ent became demo.bsp.
  EXPECT_NE(run.out.find("Couldn't load demo.bsp (not found)\n", forced), std::string::npos)
      << run.out;
  EXPECT_EQ(run.exitCode, 7);
}

TEST(DriverCli, LookUpNameGetsItsExtension) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  RunResult run = RunKaltex({"-PAL", "q2", "-LU", "table.dat.bak", "-Set16", "-r"}, dir.path());
  // The name ends in ".bak", so ".dat" is added to the whole of it; the ".dat" in the middle does
  // not count as an extension.
  EXPECT_TRUE(PathExists(dir / "table.dat.bak.dat")) << run.out;
  EXPECT_FALSE(PathExists(dir / "table.dat.bak"));
  // There is no image to convert, yet the table is on disk: it is written before the run ends with
  // 5.
  EXPECT_EQ(run.exitCode, 5);
}

TEST(DriverCli, FolderValueIsNormalisedBeforeTheScan) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  dir.MakeDir("art/walls");
  dir.Write("art/walls/tiny.png", "not really a png");
  // The spaces at both ends go, backslashes become slashes and "x\.." cancels out, which leaves
  // art/walls. The folder art/x does not exist, so the system could not follow the path as typed;
  // it has to be shortened as text.
  RunResult run = RunKaltex({"-PAL", "q2", "-F", " art\\x\\..\\walls "}, dir.path());
  // A file that cannot be read is enough here, because the message quotes the path by which the
  // scan found it.
  EXPECT_NE(run.out.find("art/walls/tiny.png: unable to read!"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Converted 0 file(s) in "), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 7);
}

TEST(DriverCli, VersionIsOneLineAndEndsTheRun) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  const std::vector<std::string> cases[] = {
      {"--version"}, {"-V"}, {"-Version"}, {"-version"}, {"--V"},
      {"-r", "-v", "-bogus"},  // parsing stops there: the mistake after it is not seen
      {"-Q", "-V"}};
  for (const std::vector<std::string>& args : cases) {
    RunResult run = RunKaltexSplit(args, dir.path());
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(run.exitCode, 0);
    // Equality leaves no room for a banner, for HEADER or for the line of the -r that precedes -v
    // in one case. With -Q the version is still printed.
    EXPECT_EQ(run.out, "kaltex 0.5b\n");
    EXPECT_EQ(run.err, "");
  }
}

// Mistakes on standard error, the banner and the parser's own lines on
// standard output.
TEST(DriverCli, MistakesGoToStandardError) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  const std::string banner = Banner80("\xE2\x94\x80");
  // Each case begins with a valid -r, so standard output has an option line to show beside the
  // mistake on standard error.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-r", "-bogus"}, "   Argument unknown: \"-bogus\"\n"},
      {{"-r", "--maps"}, "   Argument unknown: \"--maps\"\n"},
      {{"-r", "--sa"}, "   Missing parameters: \"-SetAlpha <Threshold>\"\n"},
      {{"-r", "-Jobs", "many"}, "-Jobs: <Count> must be a value between 0 and 256 (included)\n"},
  };
  for (const auto& c : cases) {
    RunResult run = RunKaltexSplit(c.first, dir.path());
    SCOPED_TRACE(c.first[1]);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, banner + HEADER + ":: OPTIONS\n   Always overwrite existing files\n");
    EXPECT_EQ(run.err, c.second);
  }
  // With -Quiet only the mistake is shown.
  RunResult quiet = RunKaltexSplit({"-Q", "-sa", "0x1000"}, dir.path());
  // 0x1000 is 4096, above the limit of 256.
  EXPECT_EQ(quiet.exitCode, 64);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "-SetAlpha: <Threshold> must be a value between 0 and 256 (included)\n");
}

// A folder with a good image, one that cannot be read and another good one.
struct MixedFolder {
  TempDir dir;
  MixedFolder() {
    // The palette lies beside tex, not in it, so the folder scanned holds nothing but the three
    // images.
    WritePalette(dir, "q2.act");
    dir.Write("tex/a.tga", support::SolidTga(200, 10, 10));
    // The bad file comes between the good ones in name order, so a texture for c shows that the
    // run went on after the failure.
    dir.Write("tex/b.png", "not really a png");
    dir.Write("tex/c.tga", support::SolidTga(10, 200, 10));
  }
};

// Everything after the first line that begins with prefix, or "".
std::string FromLine(const std::string& text, const std::string& prefix) {
  // The "\n" in the pattern ties the prefix to the start of a line, so a match on the very first
  // line of the text is not found. The result leaves out that "\n" and begins with the prefix
  // itself.
  size_t at = text.find("\n" + prefix);
  return at == std::string::npos ? "" : text.substr(at + 1);
}

TEST(DriverCli, ProblemsOnStandardErrorProgressOnStandardOutput) {
  ScopedLocale locale("C.UTF-8");
  MixedFolder folder;
  RunResult run = RunKaltexSplit({"-PAL", "q2", "-F", "tex"}, folder.dir.path());
  EXPECT_EQ(run.exitCode, 7);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(run.out.rfind(Banner80("\xE2\x94\x80") + HEADER, 0), 0u) << run.out;
  const std::string progress = FromLine(run.out, "Writing");
  // The two "Writing" lines are adjacent: nothing about b.png comes between them on this stream.
  EXPECT_EQ(progress.rfind("Writing tex/a.wal...\nWriting tex/c.wal...\nConverted 2 file(s) in ", 0),
            0u)
      << run.out;
  EXPECT_EQ(run.out.find("b.png"), std::string::npos) << run.out;
  // One line on standard error: the image that was not converted.
  EXPECT_EQ(run.err.rfind("tex/b.png: unable to read!", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  // Both streams into one pipe: the lines in the order they happened.
  RunResult merged = RunKaltex({"-PAL", "q2", "-F", "tex", "-r"}, folder.dir.path());
  // This run has -r because the first one left a.wal and c.wal behind, and the program would
  // otherwise ask about them.
  const size_t a = merged.out.find("Writing tex/a.wal...\n");
  const size_t b = merged.out.find("\ntex/b.png: unable to read!");
  const size_t c = merged.out.find("\nWriting tex/c.wal...\n");
  const size_t report = merged.out.find("\nConverted 2 file(s) in ");
  // Only the report needs a check of its own. npos is the largest size_t, so if a, b or c were
  // missing, the comparison with the position after it would fail.
  ASSERT_NE(report, std::string::npos) << merged.out;
  EXPECT_LT(a, b) << merged.out;
  EXPECT_LT(b, c) << merged.out;
  EXPECT_LT(c, report) << merged.out;
}

// -Quiet: only problems, the question and the report line.
TEST(DriverCli, QuietShowsOnlyProblemsTheQuestionAndTheReport) {
  ScopedLocale locale("C.UTF-8");
  MixedFolder folder;
  RunResult first = RunKaltexSplit({"-Quiet", "-PAL", "q2", "-F", "tex"}, folder.dir.path());
  EXPECT_EQ(first.exitCode, 7);
  // Together with the count of one line break below, this makes the report the whole of standard
  // output.
  EXPECT_EQ(first.out.rfind("Converted 2 file(s) in ", 0), 0u) << first.out;
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 1) << first.out;
  // The unreadable image alone.
  EXPECT_EQ(first.err.rfind("tex/b.png: unable to read!", 0), 0u) << first.err;
  EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1) << first.err;
  // A map that could not be loaded: its message alone, no "Forcing BSP
  // filename." and no "Loading" line.
  RunResult map = RunKaltexSplit({"-Quiet", "-PAL", "q2", "-F", "tex", "-S", "none.ent"},
                                 folder.dir.path());
  EXPECT_EQ(map.exitCode, 7);
  // Not even the report is printed. tex/a.wal exists by now and there is no -r, so the empty
  // output also shows that the run stopped before asking about it.
  EXPECT_EQ(map.out, "");
  EXPECT_EQ(map.err, "Couldn't load none.bsp (not found)\n");

  // The question is still asked (the answer comes from standard input).
  RunResult again = RunKaltex({"-q", "-PAL", "q2", "-F", "tex", "-LU", "t", "-S16"},
                              folder.dir.path(), "ny");
  // The input "ny" answers the two questions in order: No keeps a.wal and Yes rewrites c.wal. That
  // gives one converted file, and b.png still makes the exit code 7.
  EXPECT_EQ(again.exitCode, 7);
  const std::string question = "\"tex/a.wal\" already exists, replace? [Yes/No/Always/Skip all]\n";
  EXPECT_EQ(again.out.rfind(question, 0), 0u) << again.out;
  EXPECT_NE(again.out.find("\"tex/c.wal\" already exists"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("\ntex/b.png: unable to read!"), std::string::npos) << again.out;
  // c.wal is written in this run, so its progress line was held back rather than never due.
  EXPECT_EQ(again.out.find("Writing"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("conversion table"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("\nConverted 1 file(s) in "), std::string::npos) << again.out;
  // The table was really made; -q only hid the lines about it.
  EXPECT_TRUE(PathExists(folder.dir / "t.dat"));
}

// Two dashes, "=" values, and a value with "=" given as its own argument.
TEST(DriverCli, LongSpellingsAndValuesAfterEquals) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  WritePalette(dir, "a=b.act");
  dir.Write("tex/wall.tga", support::SolidTga(1, 2, 3));
  // The rows share one folder, so each carries the replace option: from the second row on wall.wal
  // exists, and the program would stop to ask. In "--palette=a=b.act" only the first "="
  // separates, which leaves the name a=b.act.
  const std::vector<std::string> cases[] = {
      {"--palette=q2.act", "--folder=tex", "--replace"},
      {"-PAL=q2.act", "-F=tex", "-r"},
      {"-pal=q2", "--F", "tex", "--R"},
      {"-PAL", "a=b.act", "-F", "tex", "-r"},
      {"--palette=a=b.act", "-F", "tex", "-r"},
  };
  for (const std::vector<std::string>& args : cases) {
    RunResult run = RunKaltex(args, dir.path());
    SCOPED_TRACE(args[0] + " " + args[1]);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Writing tex/wall.wal...\n"), std::string::npos) << run.out;
  }
  // Taken whole: "-F=tex" is the palette's name here, not an option.
  WritePalette(dir, "-F=x.act");
  RunResult whole = RunKaltexSplit({"-PAL", "-F=x", "-F", "tex", "-r"}, dir.path());
  // Success needs both readings at once: the first "-F=x" taken as a name and completed to
  // "-F=x.act", and the later "-F" taken as the folder option.
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_NE(whole.out.find("Writing tex/wall.wal...\n"), std::string::npos) << whole.out;
}

// Off a terminal a line of exactly 80 columns is not followed by an empty
// line: the banner's rules, and a message that happens to fill the line.
TEST(DriverCli, NoEmptyLineAfterAnEightyColumnLine) {
  ScopedLocale locale("C.UTF-8");
  TempDir dir;
  WritePalette(dir, "q2.act");
  // "Writing " + path + "..." is 80 columns for a 69-byte path.
  const std::string folder = "tex/" + std::string(54, 'w') + "/x";
  // The folder has 4 + 54 + 2 = 60 bytes and "/wall.wal" adds 9, which makes the 69 of the path; 8
  // for "Writing " and 3 for the dots bring the line to 80.
  dir.Write(folder + "/wall.tga", support::SolidTga(1, 2, 3));
  RunResult run = RunKaltex({"-PAL", "q2", "-F", folder}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::string writing = "Writing " + folder + "/wall.wal...";
  // Guards the arithmetic: with a line of any other length the checks below would pass without
  // testing the full row.
  ASSERT_EQ(writing.size(), 80u);
  EXPECT_NE(run.out.find("\n" + writing + "\nConverted 1 file(s) in "), std::string::npos)
      << run.out;
  // Looks through the whole output, so the two rules of the banner are covered too. This works
  // because the usage sheet, which has an empty line of its own, is not shown in this run.
  EXPECT_EQ(run.out.find("\n\n"), std::string::npos) << run.out;
}

}  // namespace
