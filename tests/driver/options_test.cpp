// In-process tests of the option table: number reading, rounding, short
// forms, registration, value checks and the five handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/job.h"
#include "driver/options.h"

using namespace kaltex;

namespace {

// Numbers are decimal (sign, fraction, exponent) or hexadecimal after "&H"
// or "0x", as a whole text with spaces around it; anything else is none.
struct NumberCase {
  // The text is handed to ReadNumber exactly as it stands here, spaces and tabs included. Spaces
  // at the ends are skipped but a tab is not, so "  42" reads as 42 while "\t5" is refused.
  const char* text;
  bool number;
  // Compared when the text is expected to be a number. In the refused rows the 0 is a filler, and
  // what ReadNumber leaves in its output then is not checked.
  double value;
};

TEST(DriverReadNumber, TableOfForms) {
  const NumberCase cases[] = {
      {"&H80", true, 128},   {"&h80", true, 128},   {"&HfF", true, 255},    {"0X1f", true, 31},
      {"0x80", true, 128},   {"  &H10", true, 16},  {"1.5E2", true, 150},   {"1.5e-1", true, 0.15},
      {"  42", true, 42},    {"42  ", true, 42},    {"-1", true, -1},       {"+7", true, 7},
      {"256.5", true, 256.5}, {"256", true, 256},   {".5", true, 0.5},      {"5.", true, 5},
      {"007", true, 7},      {"0.0001e4", true, 1}, {"-0", true, 0},        {"0e999999999999", true, 0},
      // Too small for a double: the nearest double, 0.
      {"1e-999", true, 0},   {"-1e-999", true, 0},  {"0.001e-400", true, 0}, {"1e-99999999999999999999", true, 0},
      // Not numbers: the octal and binary forms and "D" exponents are not
      // read, nor the C library's words, partial numbers or numbers too
      // large for a double.
      {"&o17", false, 0},    {"&B101", false, 0},   {"&17", false, 0},      {"1.5D2", false, 0},
      {"&H", false, 0},      {"&", false, 0},       {"&Hxyz", false, 0},    {"abc", false, 0},
      {".", false, 0},       {"-", false, 0},       {"", false, 0},         {"   ", false, 0},
      {"12abc", false, 0},   {"3E", false, 0},      {"3E+", false, 0},      {"2e3x", false, 0},
      {"inf", false, 0},     {"nan", false, 0},     {"infinity", false, 0}, {"1,5", false, 0},
      {"\t5", false, 0},     {"0x", false, 0},      {"0xg", false, 0},      {"-0x10", false, 0},
      {"+-5", false, 0},     {"--5", false, 0},     {"1 2", false, 0},      {"1e999", false, 0},
      {"1000e306", false, 0}, {"1e99999999999999999999", false, 0}, {"0x1ffffffffffffffff", false, 0},
  };
  for (const NumberCase& c : cases) {
    // No row expects -99, so a ReadNumber that returned true without storing a result would fail
    // the comparison below instead of passing on a leftover value.
    double value = -99;
    EXPECT_EQ(ReadNumber(c.text, value), c.number) << "text: \"" << c.text << "\"";
    if (c.number) {
      // The comparison allows a few units in the last place, since fractions such as 0.15 have no
      // exact double. It also takes -0.0 and 0.0 as equal, so "-0" may give either zero.
      EXPECT_DOUBLE_EQ(value, c.value) << "text: \"" << c.text << "\"";
    }
  }
}

// A value halfway between two integers goes to the even one: 12.5 to 12, but 13.5 to 14. The last
// row is the largest double below 0.5. Adding 0.5 and rounding down would give 1 for it, because
// the sum itself rounds to 1.0, so the row rules out that shortcut.
TEST(DriverRoundHalfEven, TableOfValues) {
  const std::pair<double, int64_t> cases[] = {
      {12.5, 12}, {13.5, 14}, {0.5, 0},   {1.5, 2},   {2.5, 2},    {-0.5, 0},
      {-1.5, -2}, {-2.5, -2}, {2.4, 2},   {2.6, 3},   {-2.6, -3},  {0, 0},
      {255.5, 256}, {256, 256}, {0.49999999999999994, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.first), c.second) << c.first;
  // NaN counts as 0. The two huge values do not fit in int64_t, and a plain cast of them would be
  // undefined behaviour, so they need handling before the conversion. The test asks just for the
  // right sign, not for a particular limit.
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
  EXPECT_GT(RoundHalfEven(1e300), 0);
  EXPECT_LT(RoundHalfEven(-1e300), 0);
}

// The short form keeps the dash, the capitals and the digits of a name, in order: "-Set16" gives
// "-S16" and "-PALette" gives "-PAL". The capitals in an option's name therefore decide what users
// can type, and changing the case of one letter changes the short form. Text with none of these
// characters gives an empty short form.
TEST(DriverShortForm, TableOfNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"-SetAlpha", "-SA"}, {"-Set16", "-S16"},  {"-PALette", "-PAL"}, {"-SKip", "-SK"},
      {"-Help", "-H"},      {"-SubFolders", "-SF"}, {"-NoCheck", "-NC"}, {"-LookUp", "-LU"},
      {"-Folder", "-F"},    {"-Source", "-S"},   {"-Replace", "-R"},   {"", ""},
      {"lower", ""},        {" -X y ", "-X"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeriveShortForm(c.first), c.second) << c.first;
}

// Parses kaltex + args (output goes to the console, which is not checked here).
ParsedCommandLine Parse(std::vector<std::string> args) {
  // The program's name goes first, as in argv, so the parse starts at the argument after it. The
  // vector was passed by value, so the insert leaves the caller's table of cases as it was.
  args.insert(args.begin(), "kaltex");
  return ParseCommandLine(DefaultOptionTable(), args);
}

TEST(DriverOptionTable, EntriesInOrder) {
  struct Expected {
    const char* name;
    const char* shortForm;
    // Empty for an option that takes no value, which is how the loop below works out what
    // TakesValue must return.
    const char* valueName;
    OptionKind kind;
    const char* description;
  };
  // Order matters here: the index of a row is the index Find must return, and a message's syntaxOf
  // refers to an option by the same index. An option added to the table needs a row at the same
  // place.
  const Expected expected[] = {
      {"-Help", "-H", "", OptionKind::Help, "Show usage sheet"},
      {"-Replace", "-R", "", OptionKind::Switch, "Always overwrite existing files"},
      {"-SKip", "-SK", "", OptionKind::Switch, "Never overwrite existing files"},
      {"-SubFolders", "-SF", "", OptionKind::Switch, "Also parse sub folders"},
      {"-NoCheck", "-NC", "", OptionKind::Switch, "Refuse non-power-of-two sizes"},
      {"-Set16", "-S16", "", OptionKind::Switch, "Use 16-bit conversion instead of 24"},
      {"-SetAlpha", "-SA", "Threshold", OptionKind::Number, "Alpha transparency threshold"},
      {"-LookUp", "-LU", "File", OptionKind::Text, "Color conversion table"},
      {"-PALette", "-PAL", "File", OptionKind::Text, "Palette .act/.pcx/.lmp/.pal (required)"},
      {"-Folder", "-F", "Path", OptionKind::Text, "Source directory"},
      {"-Source", "-S", "File", OptionKind::Text, "Source .BSP"},
      {"-EXport", "-EX", "", OptionKind::Switch, "Export .wal textures as PNG images"},
      {"-Jobs", "-J", "Count", OptionKind::Number, "Images converted at once (0: one per core)"},
      {"-Version", "-V", "", OptionKind::Version, "Show the version and stop"},
      {"-Quiet", "-Q", "", OptionKind::Switch, "Only problems and the report"},
      {"-Output", "-O", "Path", OptionKind::Text, "Write textures under this folder"},
      {"-Update", "-U", "", OptionKind::Switch, "Convert only images newer than their textures"},
      {"-SHrink", "-SH", "Factor", OptionKind::Number, "Make textures 1/n the size of their images"},
      {"-TrueColor", "-TC", "", OptionKind::Switch, "Also put the images beside their textures for ports"},
  };
  const OptionTable table = DefaultOptionTable();
  // This has to stop the test on a mismatch, because the loop indexes the table's entries by the
  // rows expected here and would read past the end of a shorter table.
  ASSERT_EQ(table.entries().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const OptionEntry& entry = table.entries()[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entry.name, expected[i].name);
    EXPECT_EQ(entry.shortForm, expected[i].shortForm);
    EXPECT_EQ(entry.valueName, expected[i].valueName);
    EXPECT_EQ(entry.description, expected[i].description);
    EXPECT_EQ(entry.kind, expected[i].kind);
    EXPECT_EQ(entry.TakesValue(), *expected[i].valueName != '\0');
    if (entry.kind == OptionKind::Number) {
      // -SHrink has limits of its own, 1 to 16 and powers of two. The other number options,
      // -SetAlpha and -Jobs, share 0 to 256 without that restriction.
      const bool factor = entry.name == "-SHrink";
      EXPECT_EQ(entry.least, factor ? 1u : 0u);
      EXPECT_EQ(entry.most, factor ? 16u : 256u);
      EXPECT_EQ(entry.powersOfTwo, factor);
    }
    // Four spellings must lead to the same index. For "-Help" they are "-H", " -help ", "--Help"
    // and "--h": case and outer spaces are ignored, and one extra dash is accepted for long and
    // short forms alike.
    EXPECT_EQ(table.Find(expected[i].shortForm), static_cast<int>(i));
    EXPECT_EQ(table.Find(" " + LowerCase(expected[i].name) + " "), static_cast<int>(i));
    EXPECT_EQ(table.Find("-" + std::string(expected[i].name)), static_cast<int>(i));
    EXPECT_EQ(table.Find("-" + LowerCase(expected[i].shortForm)), static_cast<int>(i));
  }
  EXPECT_EQ(table.Find("-nothing"), -1);
  EXPECT_EQ(table.Find(""), -1);
  EXPECT_EQ(table.Find("--"), -1);
  // One extra dash is the limit, so three find nothing although "-r" and "--r" do. Find does not
  // split at "=" either: the "-PAL=q2.act" below is no name to it, although the parse accepts that
  // spelling.
  EXPECT_EQ(table.Find("---r"), -1);
  EXPECT_EQ(table.Find("-PAL=q2.act"), -1);
}

TEST(DriverOptionTable, NamesAreTrimmedAndDescriptionsKept) {
  OptionTable table;
  table.AddText("  -Opt  ", "Path", nullptr, " described ");
  ASSERT_EQ(table.entries().size(), 1u);
  const OptionEntry& entry = table.entries()[0];
  // The outer spaces reach neither the name nor the short form, so both can be compared with what
  // a user types. The description is text to show and keeps its spaces.
  EXPECT_EQ(entry.name, "-Opt");
  EXPECT_EQ(entry.shortForm, "-O");
  EXPECT_EQ(entry.description, " described ");
  EXPECT_EQ(entry.valueName, "Path");
}

TEST(DriverParse, SwitchesOnceAndHandlersInOrder) {
  // -Replace comes twice, which is no mistake. The palette also comes twice and the later value
  // wins: "q2" gives way to "b.ACT", which keeps its spelling because the extension is recognized
  // in any case. "&H80" is 8 * 16 = 128, and "./a/../maps" is reduced to "maps/".
  ParsedCommandLine parsed = Parse({"-r", "-SK", "-Replace", " -nocheck ", "-sa", "&H80", "-PAL",
                                    "q2", "-PALette", "b.ACT", "-F", "./a/../maps"});
  EXPECT_TRUE(parsed.run);
  EXPECT_EQ(parsed.exitCode, 0);
  const Options& o = parsed.options;
  EXPECT_TRUE(o.replace);
  EXPECT_TRUE(o.skip);
  EXPECT_TRUE(o.noCheck);
  EXPECT_FALSE(o.subFolders);
  EXPECT_FALSE(o.set16);
  EXPECT_EQ(o.alphaThreshold, 128u);
  EXPECT_EQ(o.palettePath, "b.ACT");
  EXPECT_EQ(o.sourceFolder, "maps/");
}

TEST(DriverParse, StopsAtTheFirstProblemAfterEarlierEffects) {
  struct Case {
    std::vector<std::string> args;
    // False whenever the parse ends early, for a mistake or on request. The exit code tells the
    // two apart: 0 after -Help or -Version, 64 after a usage mistake.
    bool run;
    int exitCode;
    // Tells which side of the stop "-r" was on. Before the faulty argument it has taken effect and
    // stays set, as in "-r -bogus"; after it, as in "-SF -bogus -r", it was not reached.
    bool replace;
    bool set16;
  };
  const Case cases[] = {
      {{"-r", "-bogus", "-SK"}, false, 64, true, false},
      {{"-SF", "-bogus", "-r"}, false, 64, false, false},
      {{"-Set16", "-SetAlpha", "300", "-r"}, false, 64, false, true},
      {{"-Set16", "-SetAlpha", "x", "-r"}, false, 64, false, true},
      {{"-Set16", "-Jobs", "-r"}, false, 64, false, true},  // "-r" is no number
      {{"-r", "-PAL", "-SK"}, false, 64, true, false},  // an option is no value
      {{"-Folder", "-Replace"}, false, 64, false, false},
      {{"-r", "-Output", "", "-Update"}, false, 64, true, false},  // nor is an empty one
      {{"-r", "", "-bogus"}, false, 64, true, false},  // an empty argument is skipped
      {{"-r", "-Help", "-bogus"}, false, 0, true, false},
      {{"-r", "-Version", "-bogus"}, false, 0, true, false},
      {{"-r", "-PAL="}, false, 64, true, false},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = Parse(c.args);
    // The second argument names the case, since the first is often just "-r". A new row therefore
    // needs at least two arguments.
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(parsed.run, c.run);
    EXPECT_EQ(parsed.exitCode, c.exitCode);
    EXPECT_EQ(parsed.options.replace, c.replace);
    EXPECT_EQ(parsed.options.set16, c.set16);
    // No row may set skip: where -SK appears, it comes after the stop or stands where the value of
    // -PAL should be, and is refused there rather than carried out as a switch.
    EXPECT_FALSE(parsed.options.skip);
  }
}

// A number option takes a number within 0 to 256 (both included); any other
// value ends the parse with a usage mistake.
TEST(DriverCheckValues, RangeOfNumberValues) {
  // The limits apply to the number as written, before rounding. 256.5 would round to 256 and -0.1
  // to 0, both within the range, yet both are refused, while 255.5 passes. In hexadecimal the
  // upper edge lies between "0X100", which is 256, and "0x101", which is 257.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},    {"256", true},   {"255.5", true}, {"abc", false},  {"&H80", true},
      {"-0", true},   {"256.5", false}, {"300", false}, {"-1", false},   {"1e999", false},
      {"-0.1", false}, {"&H101", false}, {"2.56e2", true}, {"0x80", true}, {"0X100", true},
      {"0x101", false}, {"12abc", false}, {" 7 ", true},  {"&H", false},  {"inf", false},
      {".", false},   {"3E", false},    {"-", false},    {"&17", false},  {"2.56D2", false},
      {"0x", false},  {"1 2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const ParsedCommandLine parsed = Parse({"-SetAlpha", c.first});
    EXPECT_EQ(parsed.run, c.second);
    EXPECT_EQ(parsed.exitCode, c.second ? 0 : EXIT_USAGE);
    if (!c.second) {
      // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
      // said. Text that is no number and a number out of range get the same message.
      ASSERT_FALSE(parsed.messages.empty());
      EXPECT_EQ(parsed.messages.back().text,
                "-SetAlpha: <Threshold> must be a value between 0 and 256 (included)");
      EXPECT_TRUE(parsed.messages.back().problem);
    }
  }
}

// -SHrink takes the powers of two from 1 to 16, written as numbers are.
TEST(DriverNumbers, ShrinkFactorsArePowersOfTwo) {
  // The second member is the factor expected, or 0 where the value must be refused. That is
  // unambiguous because 0 is itself below the smallest factor. "32" fails as too large, while "3",
  // "6" and "12" lie within the range but are not powers of two.
  const std::pair<const char*, uint32_t> cases[] = {
      {"1", 1}, {"2", 2}, {"4", 4}, {"8.0", 8}, {"0x10", 16}, {"3", 0}, {"0", 0},
      {"32", 0}, {"6", 0}, {"12", 0}, {"-4", 0}, {"x", 0}, {"2.5", 2},  // rounded half to even, as every number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const ParsedCommandLine parsed = Parse({"-SH", c.first});
    EXPECT_EQ(parsed.run, c.second != 0);
    if (c.second != 0) {
      EXPECT_EQ(parsed.options.shrink, c.second);
    } else {
      ASSERT_FALSE(parsed.messages.empty());
      EXPECT_EQ(parsed.messages.back().text, "-SHrink: <Factor> must be 1, 2, 4, 8 or 16");
      EXPECT_EQ(parsed.exitCode, EXIT_USAGE);
    }
  }
  // Without the option the factor is 1, so images keep their size.
  EXPECT_EQ(Parse({"-r"}).options.shrink, 1u);
}

TEST(DriverHandlers, PathAndThresholdSettings) {
  struct Case {
    const char* option;
    const char* value;
    // A pointer to the member of Options that the row checks, so one table can cover options that
    // store into different strings.
    std::string Options::*setting;
    const char* expected;
  };
  // Palette and lookup names get their extension appended unless they already end in a known one,
  // so "q2.bmp" becomes "q2.bmp.act". The -S option instead replaces the last extension:
  // "h.map.bak" becomes "h.map.bsp". A dot in a folder's name is not an extension, so "maps.v2/h"
  // becomes "maps.v2/h.bsp". Folders are simplified and end in "/", except that "." becomes empty,
  // so file names can be appended directly.
  const Case cases[] = {
      {"-PAL", "q2.ACT", &Options::palettePath, "q2.ACT"},
      {"-PAL", "q2", &Options::palettePath, "q2.act"},
      {"-PAL", "colors", &Options::palettePath, "colors.act"},
      {"-PAL", "act", &Options::palettePath, "act.act"},
      {"-PAL", "pal\\q2.act", &Options::palettePath, "pal/q2.act"},
      {"-PAL", "pics/colormap.pcx", &Options::palettePath, "pics/colormap.pcx"},
      {"-PAL", "palette.LMP", &Options::palettePath, "palette.LMP"},
      {"-PAL", "q2.pal", &Options::palettePath, "q2.pal"},
      {"-PAL", "q2.bmp", &Options::palettePath, "q2.bmp.act"},
      {"-LU", "table.dat.bak", &Options::lookupPath, "table.dat.bak.dat"},
      {"-LU", "t.DAT", &Options::lookupPath, "t.DAT"},
      {"-S", "maps/demo.BSP", &Options::bspPath, "maps/demo.BSP"},
      {"-S", "demo.ent", &Options::bspPath, "demo.bsp"},
      {"-S", "base1.map", &Options::bspPath, "base1.map"},  // the editor's map
      {"-S", "base1.MAP", &Options::bspPath, "base1.MAP"},
      {"-S", "base1", &Options::bspPath, "base1.bsp"},
      {"-S", "map", &Options::bspPath, "map.bsp"},
      {"-S", "maps/h", &Options::bspPath, "maps/h.bsp"},
      {"-S", "maps.v2/h", &Options::bspPath, "maps.v2/h.bsp"},
      {"-S", "maps\\h.ent", &Options::bspPath, "maps/h.bsp"},
      {"-S", "h.map.bak", &Options::bspPath, "h.map.bsp"},
      {"-F", "textures", &Options::sourceFolder, "textures/"},
      {"-F", "a\\b/..\\c", &Options::sourceFolder, "a/c/"},
      {"-F", ".", &Options::sourceFolder, ""},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = Parse({c.option, c.value});
    EXPECT_EQ(parsed.options.*c.setting, c.expected) << c.option << " " << c.value;
  }
  // Rounding shows in the stored setting: 12.5 is kept as 12 and 13.5 as 14. 255.5 becomes 256,
  // the highest value allowed.
  const std::pair<const char*, uint32_t> alpha[] = {
      {"256", 256}, {"12.5", 12}, {"13.5", 14}, {"&H80", 128}, {"0x80", 128}, {"255.5", 256}};
  for (const auto& a : alpha) {
    EXPECT_EQ(Parse({"-SA", a.first}).options.alphaThreshold, a.second) << a.first;
  }
  // Threads: absent is 0 (one per processor); values as for the threshold.
  EXPECT_EQ(Parse({"-r"}).options.jobs, 0u);
  const std::pair<const char*, uint32_t> jobs[] = {{"1", 1}, {"2.5", 2}, {"0", 0}, {"&H10", 16},
                                                   {"256", 256}};
  for (const auto& j : jobs) EXPECT_EQ(Parse({"-J", j.first}).options.jobs, j.second) << j.first;
  EXPECT_FALSE(Parse({"-Jobs", "300"}).run) << "out of range";
  EXPECT_FALSE(Parse({"-SA", "abc"}).run) << "not a number";
  EXPECT_EQ(Parse({"-SA", "abc"}).exitCode, EXIT_USAGE);
  Options one;
  one.jobs = 1;
  EXPECT_EQ(ConversionThreads(one), 1u);
  // With jobs at 0 the count depends on the machine, so the test can ask for no more than at least
  // one thread.
  EXPECT_GE(ConversionThreads(Options{}), 1u);
  Options many;
  many.jobs = 256;
  // The option accepts 256, but the number of threads actually used is held to MOST_THREADS. The
  // setting is a request, and the limit is applied by ConversionThreads, not by the parse.
  EXPECT_EQ(ConversionThreads(many), MOST_THREADS);
}

// Two dashes and "=" values: the same options, the same settings.
TEST(DriverParse, LongSpellingsAndValuesAfterEquals) {
  struct Case {
    std::vector<std::string> args;
    std::string Options::*setting;
    const char* expected;
  };
  // An argument after a text option is refused as its value when it is itself an option's name, as
  // in "-PAL -SK". "-F=x" is not such a name as a whole, so it is taken as a value and gets the
  // palette extension: "-F=x.act".
  const Case cases[] = {
      {{"--palette", "q2.pcx"}, &Options::palettePath, "q2.pcx"},
      {{"--palette=q2.pcx"}, &Options::palettePath, "q2.pcx"},
      {{"-PAL=q2.pcx"}, &Options::palettePath, "q2.pcx"},
      {{"--PAL=q2"}, &Options::palettePath, "q2.act"},
      {{" -pal=q2.pcx "}, &Options::palettePath, "q2.pcx"},
      // Split at the first "="; a value given as its own argument is whole.
      {{"-PAL=a=b.pcx"}, &Options::palettePath, "a=b.pcx"},
      {{"-PAL", "a=b.pcx"}, &Options::palettePath, "a=b.pcx"},
      {{"-PAL", "-F=x"}, &Options::palettePath, "-F=x.act"},
      {{"--folder=art/walls"}, &Options::sourceFolder, "art/walls/"},
      {{"-LU=t"}, &Options::lookupPath, "t.dat"},
      {{"--source=maps/h"}, &Options::bspPath, "maps/h.bsp"},
      // The output folder is kept as typed, "\\" turned into "/".
      {{"--output=game\\baseq2/textures"}, &Options::outputFolder, "game/baseq2/textures"},
      {{"-O", "out/"}, &Options::outputFolder, "out/"},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = Parse(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_TRUE(parsed.run);
    EXPECT_EQ(parsed.options.*c.setting, c.expected);
  }
  // Number options accept the "=" spelling too, and hexadecimal is read the same way after it:
  // 0x80 is 128, and &H10 given as its own argument is 16.
  EXPECT_EQ(Parse({"--sa=0x80"}).options.alphaThreshold, 128u);
  EXPECT_EQ(Parse({"--SetAlpha", "&H10"}).options.alphaThreshold, 16u);
  EXPECT_EQ(Parse({"--jobs=3"}).options.jobs, 3u);
  ParsedCommandLine switches = Parse({"--replace", "--SF", "--quiet", "--update"});
  EXPECT_TRUE(switches.run);
  EXPECT_TRUE(switches.options.update);
  EXPECT_TRUE(switches.options.replace);
  EXPECT_TRUE(switches.options.subFolders);
  EXPECT_TRUE(switches.options.quiet);
  EXPECT_TRUE(Parse({"--help"}).showSheet);
  EXPECT_TRUE(Parse({"-r", "--h", "-bogus"}).showSheet);
  // A switch takes no value.
  ParsedCommandLine withValue = Parse({"--replace=yes"});
  // The "=yes" is a usage mistake and is not dropped silently, so the run does not start as if
  // plain "--replace" had been typed.
  EXPECT_FALSE(withValue.run);
  EXPECT_EQ(withValue.exitCode, EXIT_USAGE);
}

TEST(DriverParse, VersionStopsTheParseAndNothingIsShown) {
  // In the last row "x" follows the request for the version. The exit code must still be 0, so
  // arguments after the stop are not judged.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-Version"}, {"--version"}, {"-v"}, {"-Q", "-V", "x"}}) {
    ParsedCommandLine parsed = Parse(args);
    SCOPED_TRACE(args[0]);
    EXPECT_TRUE(parsed.showVersion);
    EXPECT_FALSE(parsed.run);
    EXPECT_FALSE(parsed.showSheet);
    EXPECT_EQ(parsed.exitCode, 0);
  }
}

// What the parse has to say is kept in order, mistakes marked as such.
TEST(DriverParse, MessagesInOrderWithMistakesMarked) {
  // One command line produces each kind of line in turn: two headings, the description of the
  // switch, the notice that "demo.ent" was changed to a .bsp name, and the mistake. The mistake
  // comes last because it ends the parse.
  ParsedCommandLine parsed = Parse({"-r", "-S", "demo.ent", "-sa", "x"});
  ASSERT_EQ(parsed.messages.size(), 5u);
  const std::pair<bool, const char*> expected[] = {
      {false, ":: Parsing command line parameters"},
      {false, ":: OPTIONS"},
      {false, "   Always overwrite existing files"},
      {false, "Forcing BSP filename."},
      {true, "-SetAlpha: <Threshold> must be a value between 0 and 256 (included)"},
  };
  for (size_t i = 0; i < parsed.messages.size(); ++i) {
    EXPECT_EQ(parsed.messages[i].problem, expected[i].first) << i;
    EXPECT_EQ(parsed.messages[i].text, expected[i].second) << i;
    // -1 means that no option's syntax belongs to the message. A bad value has its whole
    // explanation in the text, unlike the missing value below.
    EXPECT_EQ(parsed.messages[i].syntaxOf, -1) << i;
  }
  ParsedCommandLine missing = Parse({"-F"});
  ASSERT_EQ(missing.messages.size(), 2u);
  EXPECT_TRUE(missing.messages[1].problem);
  EXPECT_EQ(missing.messages[1].text, "   Missing parameters: ");
  // For a missing value the message carries the option's index in the table, so whoever prints it
  // can add that option's syntax. The index is valid for a table with the same order, here another
  // default one.
  EXPECT_EQ(missing.messages[1].syntaxOf, DefaultOptionTable().Find("-Folder"));
  // With no arguments not even the opening heading is recorded; the parse just asks for the usage
  // sheet.
  EXPECT_TRUE(Parse({}).messages.empty());
  EXPECT_TRUE(Parse({}).showSheet);
}

}  // namespace
