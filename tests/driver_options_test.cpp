// In-process tests of the option table: number reading, rounding, short
// forms, registration, value checks and the five handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/settings.h"

namespace {

struct NumberCase {
  const char* text;
  double expected;
};

TEST(DriverReadNumber, TableOfForms) {
  const NumberCase cases[] = {
      {"&H80", 128},    {"&h80", 128},    {"&HfF", 255},   {"&o17", 15},     {"&O17", 15},
      {"&b101", 5},     {"&B101", 5},     {"&17", 15},     {"&18", 1},       {"&H", 0},
      {"&", 0},         {"&Hxyz", 0},     {"1.5D2", 150},  {"1.5d2", 150},   {"1.5E2", 150},
      {"1.5e-1", 0.15}, {"  42", 42},     {"abc", 0},      {"-1", -1},       {"+7", 7},
      {"256.5", 256.5}, {"256", 256},     {".5", 0.5},     {"5.", 5},        {".", 0},
      {"-", 0},         {"", 0},          {"   ", 0},      {"12abc", 12},    {"3E", 3},
      {"3E+", 3},       {"2e3x", 2000},   {"0x10", 0},     {"inf", 0},       {"nan", 0},
      {"infinity", 0},  {"1,5", 1},       {"\t5", 0},      {"  &H10", 16},   {"007", 7},
  };
  for (const NumberCase& c : cases) {
    EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(DriverReadNumber, ExtremesStayNumbers) {
  EXPECT_TRUE(std::isinf(ReadNumber("1e999")));
  EXPECT_GT(ReadNumber("1e999"), 0);
  EXPECT_LT(ReadNumber("-1D999"), 0);
  EXPECT_EQ(ReadNumber("1e-999"), 0.0);
  EXPECT_EQ(ReadNumber("0e999999999999"), 0.0);
  EXPECT_DOUBLE_EQ(ReadNumber("0.0001e4"), 1.0);
  EXPECT_FALSE(std::isnan(ReadNumber("nan")));
}

TEST(DriverRoundHalfEven, TableOfValues) {
  const std::pair<double, int64_t> cases[] = {
      {12.5, 12}, {13.5, 14}, {0.5, 0},   {1.5, 2},   {2.5, 2},    {-0.5, 0},
      {-1.5, -2}, {-2.5, -2}, {2.4, 2},   {2.6, 3},   {-2.6, -3},  {0, 0},
      {255.5, 256}, {256, 256}, {0.49999999999999994, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.first), c.second) << c.first;
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
  EXPECT_GT(RoundHalfEven(1e300), 0);
  EXPECT_LT(RoundHalfEven(-1e300), 0);
}

TEST(DriverShortForm, TableOfNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"-SetAlpha", "-SA"}, {"-Set16", "-S16"},  {"-PALette", "-PAL"}, {"-SKip", "-SK"},
      {"-Help", "-H"},      {"-SubFolders", "-SF"}, {"-NoCheck", "-NC"}, {"-LookUp", "-LU"},
      {"-Folder", "-F"},    {"-Source", "-S"},   {"-Replace", "-R"},   {"", ""},
      {"lower", ""},        {" -X y ", "-X"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeriveShortForm(c.first), c.second) << c.first;
}

class DriverOptionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunSettings();
    CreateOptionTable();
  }
  void TearDown() override {
    FreeOptionTable();
    ResetRunSettings();
  }
};

void Ignore(const OptionValues&) {}

TEST_F(DriverOptionTable, RegisteredTableHasElevenEntriesInOrder) {
  RegisterDefaultOptions();
  struct Expected {
    const char* name;
    const char* shortForm;
    const char* label;
    bool handler;
    int32_t value;
    const char* description;
  };
  const Expected table[] = {
      {"-Help", "-H", "", false, 0, "Show usage sheet"},
      {"-Replace", "-R", "", false, 1, "Always overwrite existing files"},
      {"-SKip", "-SK", "", false, 64, "Never overwrite existing files"},
      {"-SubFolders", "-SF", "", false, 2, "Also parse sub folders"},
      {"-NoCheck", "-NC", "", false, 4, "Do not check texture dimensions"},
      {"-Set16", "-S16", "", false, 16, "Use 16-bit conversion instead of 24"},
      {"-SetAlpha", "-SA", "VAL:Threshold", true, 1, "Alpha transparency threshold"},
      {"-LookUp", "-LU", "DAT:File", true, 1, "Color conversion table"},
      {"-PALette", "-PAL", "PAL:File", true, 1, ".ACT palette file (required)"},
      {"-Folder", "-F", "DIR:Path", true, 1, "Source directory"},
      {"-Source", "-S", "BSP:File", true, 1, "Source .BSP"},
  };
  ASSERT_EQ(OptionTable.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    const OptionEntry& entry = OptionTable[i];
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(entry.name, table[i].name);
    EXPECT_EQ(entry.shortForm, table[i].shortForm);
    EXPECT_EQ(entry.paramLabel, table[i].label);
    EXPECT_EQ(entry.description, table[i].description);
    EXPECT_EQ(entry.handler != nullptr, table[i].handler);
    EXPECT_EQ(entry.value, table[i].value);
    EXPECT_EQ(entry.applied, 0);
  }
  EXPECT_EQ(OptionTable[0].target, nullptr);
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(OptionTable[i].target, &OptionFlags);
  for (size_t i = 6; i < 11; ++i) EXPECT_EQ(OptionTable[i].target, nullptr);
}

TEST_F(DriverOptionTable, KindFollowsTheNumberReadBack) {
  uint32_t word = 0;
  struct Case {
    const char* valueOrLabel;
    bool handler;
    int32_t value;
  };
  const Case cases[] = {
      {"8", false, 8},        {" 32 ", false, 32},       {"2.5", false, 2},
      {"3.5", false, 4},      {"-3", false, -3},         {"1e5", true, 1},
      {"08", true, 1},        {"&H10", true, 1},         {"VAL:a VAL:b", true, 2},
      {"VAL:a  DIR:b", true, 3}, {"1234567890123456", false, INT32_MAX},
      {"12345678901234567", true, 1},  {"DIR:Path ", true, 1},
  };
  for (const Case& c : cases) {
    CreateOptionTable();
    RegisterOption("  -Opt  ", &word, Ignore, c.valueOrLabel, " described ");
    ASSERT_EQ(OptionTable.size(), 1u);
    const OptionEntry& entry = OptionTable[0];
    SCOPED_TRACE(c.valueOrLabel);
    EXPECT_EQ(entry.name, "-Opt");
    EXPECT_EQ(entry.shortForm, "-O");
    EXPECT_EQ(entry.description, " described ");
    EXPECT_EQ(entry.handler != nullptr, c.handler);
    EXPECT_EQ(entry.target != nullptr, !c.handler);
    EXPECT_EQ(entry.value, c.value);
    EXPECT_EQ(entry.paramLabel, c.handler ? TrimSpaces(c.valueOrLabel) : "");
  }
}

TEST_F(DriverOptionTable, FirstRegistrationFillsEntryZeroThenAppends) {
  uint32_t word = 0;
  ASSERT_EQ(OptionTable.size(), 1u);
  RegisterOption("-A", &word, nullptr, "1", "a");
  RegisterOption("-B", &word, nullptr, "2", "b");
  ASSERT_EQ(OptionTable.size(), 2u);
  EXPECT_EQ(OptionTable[0].name, "-A");
  EXPECT_EQ(OptionTable[1].name, "-B");
  FreeOptionTable();
  FreeOptionTable();  // safe to repeat
  EXPECT_TRUE(OptionTable.empty());
}

TEST_F(DriverOptionTable, ParseAppliesSwitchesOnceAndRunsHandlers) {
  RegisterDefaultOptions();
  const char* argv[] = {"kaltex", "-r", "-SK", "-Replace", " -nocheck ", "-sa", "&H80",
                        "-PAL", "q2", "-PALette", "b.ACT", "-F", "./a/../maps", nullptr};
  SetProgramArguments(13, const_cast<char**>(argv));
  EXPECT_EQ(ParseCommandLine(), 0);
  EXPECT_EQ(OptionFlags, FLAG_REPLACE | FLAG_SKIP | FLAG_NOCHECK);
  EXPECT_EQ(AlphaThreshold, 128u);
  EXPECT_EQ(PalettePath, "b.ACT");
  EXPECT_EQ(SourceFolder, "maps/");
  EXPECT_EQ(RunStatus, 0);
  SetProgramArguments(0, nullptr);
}

TEST_F(DriverOptionTable, ParseStopsAtFirstErrorAfterEarlierEffects) {
  RegisterDefaultOptions();
  struct Case {
    std::vector<const char*> args;
    uint32_t flags;
    int32_t status;
  };
  const Case cases[] = {
      {{"-r", "-bogus", "-SK"}, FLAG_REPLACE, 0},
      {{"-SF", "maps", "-r"}, FLAG_SUBFOLDERS, 0},
      {{"-Set16", "-SetAlpha", "300", "-r"}, FLAG_SET16, 1},
      {{"-Folder", "-Replace"}, 0, 0},
      {{"-r", "", "-SK"}, FLAG_REPLACE, 0},
  };
  for (const Case& c : cases) {
    ResetRunSettings();
    CreateOptionTable();
    RegisterDefaultOptions();
    std::vector<char*> argv{const_cast<char*>("kaltex")};
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    SetProgramArguments(static_cast<int>(argv.size() - 1), argv.data());
    int result = ParseCommandLine();
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(OptionFlags, c.flags);
    EXPECT_EQ(RunStatus, c.status);
    // An empty argument ends the parse without an error; every other case stops on one.
    EXPECT_EQ(result, std::string(c.args[1]).empty() || c.args.size() == 2 ? 0 : 1);
  }
  SetProgramArguments(0, nullptr);
}

TEST(DriverCheckValues, RangeOfValValues) {
  const std::pair<const char*, bool> cases[] = {
      {"0", true},    {"256", true},   {"255.5", true}, {"abc", true},   {"&H80", true},
      {"-0", true},   {"256.5", false}, {"300", false}, {"-1", false},   {"1e999", false},
      {"-0.1", false}, {"&H101", false}, {"2.56D2", true},
  };
  for (const auto& c : cases) {
    RunStatus = 0;
    OptionValues output;
    OptionValues input{"", c.first};
    int result = CheckOptionValues(output, "-SetAlpha", input, "VAL:Threshold");
    SCOPED_TRACE(c.first);
    EXPECT_EQ(result, c.second ? 1 : 0);
    EXPECT_EQ(RunStatus, c.second ? 0 : 1);
    ASSERT_EQ(output.size(), 2u);
    if (c.second) {
      EXPECT_EQ(output[1], c.first);
    }
  }
  RunStatus = 0;
}

TEST(DriverCheckValues, OtherTypesPassUntestedAndEveryValueIsChecked) {
  OptionValues output;
  EXPECT_EQ(CheckOptionValues(output, "-X", {"", "999", "-3"}, "DIR:a val:b"), 0);
  EXPECT_EQ(output[1], "999");
  EXPECT_EQ(output[2], "");
  EXPECT_EQ(RunStatus, 1);
  RunStatus = 0;
  EXPECT_EQ(CheckOptionValues(output, "-X", {"", "-5", "7"}, "VAL:a VAL:b"), 0);
  EXPECT_EQ(output[2], "7");
  RunStatus = 0;
}

TEST(DriverLabel, WordsTypesAndNames) {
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
  ResetRunSettings();
  struct Case {
    void (*handler)(const OptionValues&);
    const char* value;
    const std::string* setting;
    const char* expected;
  };
  const Case cases[] = {
      {OnPalette, "q2.ACT", &PalettePath, "q2.ACT"},
      {OnPalette, "q2", &PalettePath, "q2.act"},
      {OnPalette, "colors", &PalettePath, "colors.act"},
      {OnPalette, "act", &PalettePath, "act.act"},
      {OnLookUp, "table.dat.bak", &LookupPath, "table.dat.bak.dat"},
      {OnLookUp, "t.DAT", &LookupPath, "t.DAT"},
      {OnSource, "maps/demo.BSP", &BspPath, "maps/demo.BSP"},
      {OnSource, "demo.ent", &BspPath, "demo.bsp"},
      {OnSource, "base1.map", &BspPath, "base1.bsp"},
      {OnSource, "base1", &BspPath, "b.bsp"},
      {OnSource, "map", &BspPath, ".bsp"},
      {OnFolder, "textures", &SourceFolder, "textures/"},
      {OnFolder, "a\\b/..\\c", &SourceFolder, "a/c/"},
      {OnFolder, ".", &SourceFolder, ""},
  };
  for (const Case& c : cases) {
    c.handler({"", c.value});
    EXPECT_EQ(*c.setting, c.expected) << c.value;
  }
  const std::pair<const char*, uint32_t> alpha[] = {
      {"256", 256}, {"12.5", 12}, {"13.5", 14}, {"abc", 0}, {"&H80", 128}, {"255.5", 256}};
  for (const auto& a : alpha) {
    OnSetAlpha({"", a.first});
    EXPECT_EQ(AlphaThreshold, a.second) << a.first;
  }
  ResetRunSettings();
}

}  // namespace
