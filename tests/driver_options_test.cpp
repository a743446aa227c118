// In-process tests of the option table: number reading, rounding, short
// forms, registration, value checks and the five handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/driver.h"

using namespace kaltex;

namespace {

struct NumberCase {
  const char* text;
  double expected;
};

TEST(DriverReadNumber, TableOfForms) {
  // Only the longest readable beginning counts: "&18" is octal 1 because 8 is no octal digit,
  // "3E+" is 3, "1,5" is 1. A bare "&" means octal like "&O", so "&17" is 15. D works as an
  // exponent letter. Leading spaces are skipped but a tab is not, and a sign does not go with 0x:
  // "-0x10" stops at the x and gives 0.
  const NumberCase cases[] = {
      {"&H80", 128},    {"&h80", 128},    {"&HfF", 255},   {"&o17", 15},     {"&O17", 15},
      {"&b101", 5},     {"&B101", 5},     {"&17", 15},     {"&18", 1},       {"&H", 0},
      {"&", 0},         {"&Hxyz", 0},     {"1.5D2", 150},  {"1.5d2", 150},   {"1.5E2", 150},
      {"1.5e-1", 0.15}, {"  42", 42},     {"abc", 0},      {"-1", -1},       {"+7", 7},
      {"256.5", 256.5}, {"256", 256},     {".5", 0.5},     {"5.", 5},        {".", 0},
      {"-", 0},         {"", 0},          {"   ", 0},      {"12abc", 12},    {"3E", 3},
      {"3E+", 3},       {"2e3x", 2000},   {"0x10", 16},    {"inf", 0},       {"nan", 0},
      {"infinity", 0},  {"1,5", 1},       {"\t5", 0},      {"  &H10", 16},   {"007", 7},
      {"0X1f", 31},     {"0x80", 128},    {"0x", 0},       {"0xg", 0},       {"-0x10", 0},
  };
  for (const NumberCase& c : cases) {
    EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(DriverReadNumber, ExtremesStayNumbers) {
  // Overflow becomes an infinity with the right sign, so a later range check still refuses it;
  // underflow becomes 0. "0e999999999999" has an exponent too large for 32 bits on a zero, which
  // must not turn into infinity or NaN.
  EXPECT_TRUE(std::isinf(ReadNumber("1e999")));
  EXPECT_GT(ReadNumber("1e999"), 0);
  EXPECT_LT(ReadNumber("-1D999"), 0);
  EXPECT_EQ(ReadNumber("1e-999"), 0.0);
  EXPECT_EQ(ReadNumber("0e999999999999"), 0.0);
  EXPECT_DOUBLE_EQ(ReadNumber("0.0001e4"), 1.0);
  EXPECT_FALSE(std::isnan(ReadNumber("nan")));
}

TEST(DriverRoundHalfEven, TableOfValues) {
  // Halves go to the even neighbour: 12.5 to 12, 13.5 to 14. 0.49999999999999994 is the largest
  // double below 0.5; adding 0.5 and cutting off the fraction would give 1.
  const std::pair<double, int64_t> cases[] = {
      {12.5, 12}, {13.5, 14}, {0.5, 0},   {1.5, 2},   {2.5, 2},    {-0.5, 0},
      {-1.5, -2}, {-2.5, -2}, {2.4, 2},   {2.6, 3},   {-2.6, -3},  {0, 0},
      {255.5, 256}, {256, 256}, {0.49999999999999994, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.first), c.second) << c.first;
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
  // 1e300 does not fit int64_t, where a plain cast is undefined, so only the sign of the result is
  // tested.
  EXPECT_GT(RoundHalfEven(1e300), 0);
  EXPECT_LT(RoundHalfEven(-1e300), 0);
}

TEST(DriverShortForm, TableOfNames) {
  // The short form is what remains when lower-case letters are dropped, so the capitals in a name
  // are part of the interface: "-PALette" gives "-PAL", "-Set16" gives "-S16". A name with nothing
  // left has no short form.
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
  args.insert(args.begin(), "kaltex");
  return ParseCommandLine(DefaultOptionTable(), args);
}

TEST(DriverOptionTable, EntriesInOrder) {
  struct Expected {
    const char* name;
    const char* shortForm;
    const char* label;
    OptionKind kind;
    int paramCount;
    const char* description;
  };
  // The position matters as well as the content: Find returns it and messages carry it in
  // syntaxOf. A new option therefore belongs at the same place here as in the table.
  const Expected expected[] = {
      {"-Help", "-H", "", OptionKind::Help, 0, "Show usage sheet"},
      {"-Replace", "-R", "", OptionKind::Switch, 0, "Always overwrite existing files"},
      {"-SKip", "-SK", "", OptionKind::Switch, 0, "Never overwrite existing files"},
      {"-SubFolders", "-SF", "", OptionKind::Switch, 0, "Also parse sub folders"},
      {"-NoCheck", "-NC", "", OptionKind::Switch, 0, "Refuse non-power-of-two sizes"},
      {"-Set16", "-S16", "", OptionKind::Switch, 0, "Use 16-bit conversion instead of 24"},
      {"-SetAlpha", "-SA", "VAL:Threshold", OptionKind::Handler, 1, "Alpha transparency threshold"},
      {"-LookUp", "-LU", "DAT:File", OptionKind::Handler, 1, "Color conversion table"},
      {"-PALette", "-PAL", "PAL:File", OptionKind::Handler, 1, "Palette .act/.pcx/.lmp/.pal (required)"},
      {"-Folder", "-F", "DIR:Path", OptionKind::Handler, 1, "Source directory"},
      {"-Source", "-S", "BSP:File", OptionKind::Handler, 1, "Source .BSP"},
      {"-EXport", "-EX", "", OptionKind::Switch, 0, "Export .wal textures as PNG images"},
      {"-Jobs", "-J", "VAL:Count", OptionKind::Handler, 1, "Images converted at once (0: one per core)"},
      {"-Version", "-V", "", OptionKind::Version, 0, "Show the version and stop"},
      {"-Quiet", "-Q", "", OptionKind::Switch, 0, "Only problems and the report"},
      {"-Output", "-O", "DIR:Path", OptionKind::Handler, 1, "Write textures under this folder"},
      {"-Update", "-U", "", OptionKind::Switch, 0, "Convert only images newer than their textures"},
  };
  const OptionTable table = DefaultOptionTable();
  ASSERT_EQ(table.entries().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const OptionEntry& entry = table.entries()[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entry.name, expected[i].name);
    EXPECT_EQ(entry.shortForm, expected[i].shortForm);
    EXPECT_EQ(entry.paramLabel, expected[i].label);
    EXPECT_EQ(entry.description, expected[i].description);
    EXPECT_EQ(entry.kind, expected[i].kind);
    EXPECT_EQ(entry.paramCount, expected[i].paramCount);
    // Each option is looked up in four ways: by short form, by full name in lower case with blanks
    // around it, and by both names with a second dash.
    EXPECT_EQ(table.Find(expected[i].shortForm), static_cast<int>(i));
    EXPECT_EQ(table.Find(" " + LowerCase(expected[i].name) + " "), static_cast<int>(i));
    EXPECT_EQ(table.Find("-" + std::string(expected[i].name)), static_cast<int>(i));
    EXPECT_EQ(table.Find("-" + LowerCase(expected[i].shortForm)), static_cast<int>(i));
  }
  EXPECT_EQ(table.Find("-nothing"), -1);
  EXPECT_EQ(table.Find(""), -1);
  EXPECT_EQ(table.Find("--"), -1);
  // Two dashes are the limit, and Find does not split at "="; the parser has to separate the value
  // before it looks up the name.
  EXPECT_EQ(table.Find("---r"), -1);
  EXPECT_EQ(table.Find("-PAL=q2.act"), -1);
}

TEST(DriverOptionTable, HandlerParameterCountFollowsTheLabel) {
  OptionTable table;
  // The name and label are trimmed but the description is kept as given. The two spaces inside the
  // label separate three words, the middle one empty, hence the count of 3. The handler can be
  // null because nothing here parses.
  table.AddHandler("  -Opt  ", "VAL:a  DIR:b ", nullptr, " described ");
  ASSERT_EQ(table.entries().size(), 1u);
  const OptionEntry& entry = table.entries()[0];
  EXPECT_EQ(entry.name, "-Opt");
  EXPECT_EQ(entry.shortForm, "-O");
  EXPECT_EQ(entry.description, " described ");
  EXPECT_EQ(entry.paramLabel, "VAL:a  DIR:b");
  EXPECT_EQ(entry.paramCount, 3);  // every space separates, as the sheet counts them
}

TEST(DriverParse, SwitchesOnceAndHandlersInOrder) {
  // -r and -Replace set the same switch. Of the two palettes the later wins, and "b.ACT" keeps its
  // spelling because the extension is matched without regard to case. &H80 is 128, and
  // "./a/../maps" shortens to "maps/".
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
    bool run;
    int exitCode;
    bool replace;
    bool set16;
  };
  // Settings made before the stopping argument stay, later ones are not applied: "-Set16 -SetAlpha
  // 300 -r" ends with set16 on and replace off. An option that needs a value takes the next
  // argument even if it looks like an option, so "-PAL -SK" leaves skip off and the run goes
  // ahead.
  const Case cases[] = {
      {{"-r", "-bogus", "-SK"}, false, 64, true, false},
      {{"-SF", "maps", "-r"}, false, 64, false, false},
      {{"-Set16", "-SetAlpha", "300", "-r"}, false, 64, false, true},
      {{"-Set16", "-SetAlpha", "x", "-r"}, false, 64, false, true},
      {{"-Set16", "-Jobs", "-r"}, false, 64, false, true},  // "-r" is no number
      {{"-r", "-PAL", "-SK"}, true, 0, true, false},  // "-SK" is the palette
      {{"-Folder", "-Replace"}, true, 0, false, false},  // the folder is "-Replace/"
      {{"-r", "", "-bogus"}, false, 64, true, false},  // an empty argument is skipped
      {{"-r", "-Help", "-bogus"}, false, 0, true, false},
      {{"-r", "-Version", "-bogus"}, false, 0, true, false},
      {{"-r", "-PAL="}, false, 64, true, false},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = Parse(c.args);
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(parsed.run, c.run);
    EXPECT_EQ(parsed.exitCode, c.exitCode);
    EXPECT_EQ(parsed.options.replace, c.replace);
    EXPECT_EQ(parsed.options.set16, c.set16);
    EXPECT_FALSE(parsed.options.skip);
  }
}

TEST(DriverCheckValues, RangeOfValValues) {
  // The whole text has to be a number here, stricter than ReadNumber: "12abc" reads as 12 there
  // but is refused. The limits apply before rounding, so 256.5 fails and "&H101", 257, does too,
  // while "-0" and "2.56D2", 256, pass.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},    {"256", true},   {"255.5", true}, {"abc", false},  {"&H80", true},
      {"-0", true},   {"256.5", false}, {"300", false}, {"-1", false},   {"1e999", false},
      {"-0.1", false}, {"&H101", false}, {"2.56D2", true}, {"0x80", true}, {"0X100", true},
      {"0x101", false}, {"12abc", false}, {" 7 ", true},  {"&H", false},  {"inf", false},
      {".", false},   {"3E", false},    {"-", false},    {"&17", true},   {"&18", false},
      {"0x", false},  {"1 2", false},
  };
  for (const auto& c : cases) {
    OptionValues output;
    // Values start at index 1, one for each word of the label; element 0 belongs to no word.
    OptionValues input{"", c.first};
    bool valid = CheckOptionValues(output, "-SetAlpha", input, "VAL:Threshold");
    SCOPED_TRACE(c.first);
    EXPECT_EQ(valid, c.second);
    ASSERT_EQ(output.size(), 2u);
    if (c.second) {
      EXPECT_EQ(output[1], c.first);
    }
  }
}

TEST(DriverCheckValues, OtherTypesPassUntestedAndEveryValueIsChecked) {
  OptionValues output;
  // 999 passes because DIR has no range; -3 fails because the type "val" counts as VAL, and its
  // place in output is left empty.
  EXPECT_FALSE(CheckOptionValues(output, "-X", {"", "999", "-3"}, "DIR:a val:b"));
  EXPECT_EQ(output[1], "999");
  EXPECT_EQ(output[2], "");
  // The first value fails, yet "7" is still copied, so the check does not stop early. Since
  // output[2] was empty after the call before, the text can only come from this one.
  EXPECT_FALSE(CheckOptionValues(output, "-X", {"", "-5", "7"}, "VAL:a VAL:b"));
  EXPECT_EQ(output[2], "7");
}

TEST(DriverLabel, WordsTypesAndNames) {
  // The split is at the first colon, so "dir:My:Path" has the name "My:Path", and the type is put
  // in capitals. A word without a colon serves as both, with only the type in capitals.
  std::vector<LabelWord> words = SplitParamLabel("VAL:Threshold dir:My:Path Plain");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].type, "VAL");
  EXPECT_EQ(words[0].name, "Threshold");
  EXPECT_EQ(words[1].type, "DIR");
  EXPECT_EQ(words[1].name, "My:Path");
  EXPECT_EQ(words[2].type, "PLAIN");
  EXPECT_EQ(words[2].name, "Plain");
  EXPECT_EQ(SplitParamLabel("DIR:Path ").size(), 1u);
}

TEST(DriverHandlers, PathAndThresholdSettings) {
  struct Case {
    const char* option;
    const char* value;
    std::string Options::*setting;
    const char* expected;
  };
  // -PAL keeps a known extension such as .pcx or .LMP and adds ".act" to other names, so "q2.bmp"
  // becomes "q2.bmp.act"; "act" without a dot is no extension. -S replaces the last extension
  // instead: "h.map.bak" gives "h.map.bsp", and the dot in "maps.v2/h" does not count because it
  // stands in the folder. -F ends in "/", except that "." becomes empty.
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
      {"-S", "base1.map", &Options::bspPath, "base1.bsp"},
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
  const std::pair<const char*, uint32_t> alpha[] = {
      {"256", 256}, {"12.5", 12}, {"13.5", 14}, {"&H80", 128}, {"0x80", 128}, {"255.5", 256}};
  for (const auto& a : alpha) {
    EXPECT_EQ(Parse({"-SA", a.first}).options.alphaThreshold, a.second) << a.first;
  }
  // Threads: absent is 0 (one per processor); values as for the threshold.
  EXPECT_EQ(Parse({"-r"}).options.jobs, 0u);
  const std::pair<const char*, uint32_t> jobs[] = {{"1", 1}, {"2.5", 2}, {"0", 0}, {"&H10", 16}};
  for (const auto& j : jobs) EXPECT_EQ(Parse({"-J", j.first}).options.jobs, j.second) << j.first;
  EXPECT_FALSE(Parse({"-Jobs", "300"}).run) << "out of range";
  EXPECT_FALSE(Parse({"-SA", "abc"}).run) << "not a number";
  EXPECT_EQ(Parse({"-SA", "abc"}).exitCode, EXIT_USAGE);
  Options one;
  one.jobs = 1;
  // A count that is given is used as it is; 0 has to become at least one thread, and the exact
  // number depends on the machine.
  EXPECT_EQ(ConversionThreads(one), 1u);
  EXPECT_GE(ConversionThreads(Options{}), 1u);
}

// Two dashes and "=" values: the same options, the same settings.
TEST(DriverParse, LongSpellingsAndValuesAfterEquals) {
  struct Case {
    std::vector<std::string> args;
    std::string Options::*setting;
    const char* expected;
  };
  // A value given as the next argument is not split or looked up as an option: "-PAL", "-F=x"
  // names the palette "-F=x.act". A value after "=" is treated like a separate one, so "--PAL=q2"
  // still gains ".act".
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
  // The value is refused instead of being dropped: reading "=yes" as a plain --replace would mean
  // accepting "=no" as well.
  EXPECT_FALSE(withValue.run);
  EXPECT_EQ(withValue.exitCode, EXIT_USAGE);
}

TEST(DriverParse, VersionStopsTheParseAndNothingIsShown) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-Version"}, {"--version"}, {"-v"}, {"-Q", "-V", "x"}}) {
    ParsedCommandLine parsed = Parse(args);
    SCOPED_TRACE(args[0]);
    EXPECT_TRUE(parsed.showVersion);
    // run is false with exit code 0, which tells this stop from a mistake; showVersion tells it
    // from the usage sheet.
    EXPECT_FALSE(parsed.run);
    EXPECT_FALSE(parsed.showSheet);
    EXPECT_EQ(parsed.exitCode, 0);
  }
}

// What the parse has to say is kept in order, mistakes marked as such.
TEST(DriverParse, MessagesInOrderWithMistakesMarked) {
  // Five messages come from three options: the header, the OPTIONS heading ahead of the first
  // switch, that switch's description, the note that "demo.ent" was changed to .bsp, and the
  // refusal of "x".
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
    EXPECT_EQ(parsed.messages[i].syntaxOf, -1) << i;
  }
  ParsedCommandLine missing = Parse({"-F"});
  ASSERT_EQ(missing.messages.size(), 2u);
  EXPECT_TRUE(missing.messages[1].problem);
  // The text stops after the colon and syntaxOf names the option, so its syntax, here "-Folder
  // <Path>", is left to be added when the message is printed. The index is compared with one from
  // a second table, which works because the order is fixed.
  EXPECT_EQ(missing.messages[1].text, "   Missing parameters: ");
  EXPECT_EQ(missing.messages[1].syntaxOf, DefaultOptionTable().Find("-Folder"));
  EXPECT_TRUE(Parse({}).messages.empty());
  EXPECT_TRUE(Parse({}).showSheet);
}

}  // namespace
