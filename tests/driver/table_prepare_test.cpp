// The conversion table step in process: load by length, build, the question,
// safe writing and its failure.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/job.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

Palette TestPalette() {
  return support::MakePalette(support::Colors([](uint32_t i) {
    return support::Rgb((i * 37) & 255, (i * 91) & 255, (i * 13) & 255);
  }));
}

// A colour's index as the run maps it through the table.
uint8_t Mapped(const Palette& palette, const ConversionTable& table, uint32_t red, uint32_t green,
               uint32_t blue) {
  MappingNeeds needs;
  needs.table = std::make_shared<ConversionTable>(table);
  return ChooseColorMapping(palette, needs).Index(red, green, blue);
}

struct Asked {
  std::vector<std::string> paths;
  bool answer = true;
  Reporter reporter;
  ConfirmReplace Confirm() {
    return [this](const std::string& path) {
      paths.push_back(path);
      return answer;
    };
  }
};

TEST(TablePrepare, EmptyPaletteIsRefused) {
  TempDir dir;
  Palette palette;
  ConversionTable table;
  Asked asked;
  EXPECT_EQ(PrepareConversionTable(palette, table, dir / "t.dat", false, asked.Confirm(), asked.reporter).reason,
            Reason::NoPalette);
  EXPECT_EQ(table.entries.size(), 0u);
  EXPECT_FALSE(PathExists(dir / "t.dat"));
  EXPECT_TRUE(asked.paths.empty());
}

TEST(TablePrepare, BuildsAndStoresReducedTable) {
  TempDir dir;
  Palette palette = TestPalette();
  ConversionTable table;
  Asked asked;
  std::string path = dir / "t.dat";
  ASSERT_TRUE(PrepareConversionTable(palette, table, path, true, asked.Confirm(), asked.reporter).ok());
  EXPECT_EQ(asked.paths, std::vector<std::string>{path});
  ASSERT_EQ(table.entries.size(), REDUCED_TABLE_SIZE);
  ByteBuffer rule(REDUCED_TABLE_SIZE);
  BuildConversionTableByRule(palette, REDUCED_TABLE_SIZE, rule.data());
  EXPECT_TRUE(table.entries == rule);
  EXPECT_EQ(ReadFileBytes(path), std::string(rule.begin(), rule.end()));
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"t.dat"});  // no temporary left
}

// The bytes of a table built for the palette by the plain rule.  The full
// table (16 Mi entries, a palette search each by the rule) comes from the
// exact builder instead, which the exact-table tests hold to the rule: the
// same bytes in a fraction of the time.
std::string RuleTable(const Palette& palette, uint32_t size) {
  std::vector<uint8_t> table(size);
  if (size == FULL_TABLE_SIZE) {
    BuildConversionTable(palette, size, table.data());
  } else {
    BuildConversionTableByRule(palette, size, table.data());
  }
  return std::string(table.begin(), table.end());
}

TEST(TablePrepare, LoadsByLengthAlone) {
  TempDir dir;
  Palette palette = TestPalette();
  ConversionTable table;
  Asked asked;
  // A reduced-size file is a reduced table even when a full one is asked for.
  std::string reduced = dir.Write("r.dat", RuleTable(palette, REDUCED_TABLE_SIZE));
  ASSERT_TRUE(PrepareConversionTable(palette, table, reduced, false, asked.Confirm(), asked.reporter).ok());
  EXPECT_EQ(table.entries.size(), REDUCED_TABLE_SIZE);
  EXPECT_EQ(Mapped(palette, table, 200, 10, 90), NearestColorByRule(palette, 195, 0, 90));
  // And a full-size file is a full table even with set16.
  std::string full = dir.Write("f.dat", RuleTable(palette, FULL_TABLE_SIZE));
  ASSERT_TRUE(PrepareConversionTable(palette, table, full, true, asked.Confirm(), asked.reporter).ok());
  EXPECT_EQ(table.entries.size(), FULL_TABLE_SIZE);
  EXPECT_EQ(Mapped(palette, table, 200, 10, 90), NearestColorByRule(palette, 200, 10, 90));
  EXPECT_TRUE(asked.paths.empty());
}

// Bytes that are no table of this palette: reported, never used; rebuilt
// only when the file may be replaced.
TEST(TablePrepare, TableOfAnotherPaletteIsNeverUsed) {
  TempDir dir;
  Palette palette = TestPalette();
  ConversionTable table;
  for (uint32_t size : {REDUCED_TABLE_SIZE, FULL_TABLE_SIZE}) {
    const std::string stale(size, '\x2a');
    std::string path = dir.Write("s.dat", stale);
    Asked asked;
    asked.answer = false;
    ASSERT_TRUE(PrepareConversionTable(palette, table, path, false, asked.Confirm(), asked.reporter).ok());
    EXPECT_EQ(asked.paths, std::vector<std::string>{path});
    EXPECT_TRUE(table.empty()) << size;  // the run searches the palette
    EXPECT_EQ(ReadFileBytes(path), stale);

    asked.answer = true;
    ASSERT_TRUE(PrepareConversionTable(palette, table, path, true, asked.Confirm(), asked.reporter).ok());
    EXPECT_EQ(table.entries.size(), REDUCED_TABLE_SIZE);
    EXPECT_EQ(ReadFileBytes(path), RuleTable(palette, REDUCED_TABLE_SIZE));
  }
}

TEST(TablePrepare, OtherLengthIsRebuiltAndAskedAbout) {
  TempDir dir;
  Palette palette = TestPalette();
  ConversionTable table;
  std::string path = dir.Write("t.dat", std::string(100, 'x'));
  Asked asked;
  asked.answer = false;
  ASSERT_TRUE(PrepareConversionTable(palette, table, path, true, asked.Confirm(), asked.reporter).ok());
  EXPECT_EQ(asked.paths.size(), 1u);
  EXPECT_EQ(ReadFileBytes(path), std::string(100, 'x'));
  EXPECT_EQ(table.entries.size(), REDUCED_TABLE_SIZE);  // used for this run all the same
  EXPECT_EQ(Mapped(palette, table, 30, 60, 90), NearestColorByRule(palette, 30, 60, 90));

  asked.answer = true;
  ASSERT_TRUE(PrepareConversionTable(palette, table, path, true, asked.Confirm(), asked.reporter).ok());
  EXPECT_EQ(ReadFileBytes(path).size(), REDUCED_TABLE_SIZE);
}

TEST(TablePrepare, UnwritableTargetIsStatus3AndTableStays) {
  TempDir dir;
  Palette palette = TestPalette();
  ConversionTable table;
  Asked asked;
  // The folder the file should go to does not exist.
  std::string path = dir / "missing/t.dat";
  Status status = PrepareConversionTable(palette, table, path, true, asked.Confirm(), asked.reporter);
  EXPECT_EQ(ExitCodeFor(Step::Table, status.reason), 3);
  EXPECT_EQ(status.message, path + ": unable to write! (No such file or directory)");
  EXPECT_EQ(table.entries.size(), REDUCED_TABLE_SIZE);
  EXPECT_EQ(table.entries.size(), REDUCED_TABLE_SIZE);
  EXPECT_FALSE(PathExists(path));
  // A folder standing where the file should be: untouched.
  dir.MakeDir("taken.dat");
  status = PrepareConversionTable(palette, table, dir / "taken.dat", true, asked.Confirm(), asked.reporter);
  EXPECT_EQ(ExitCodeFor(Step::Table, status.reason), 3);
  EXPECT_EQ(status.message, (dir / "taken.dat") + ": unable to write! (a folder)");
  EXPECT_EQ(table.entries.size(), REDUCED_TABLE_SIZE);
  EXPECT_EQ(ListNames(dir / "taken.dat"), std::vector<std::string>{});
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"taken.dat"});
}

}  // namespace
