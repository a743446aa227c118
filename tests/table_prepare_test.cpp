// The conversion table step in process: load by length, build, the question,
// safe writing and its failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

// Runs PrepareConversionTable in a temporary folder and checks its status, the table left in the
// palette and the file on disk. Asked plays the user: it records each path it is asked about and
// gives a preset answer. A file with the length of a table is loaded without a question; otherwise
// the table is built and the question comes before the file is written. Status 0 covers a refused
// replacement too, 1 means an empty palette and 3 a table that could not be stored.
Palette TestPalette() {
  return support::SearchPalette(support::Colors([](uint32_t i) {
    return support::Rgb((i * 37) & 255, (i * 91) & 255, (i * 13) & 255);
  }));
}

// Confirm's function holds a pointer to this object, so the object must outlive it. The answer is
// read when the question comes, and paths keeps growing over several calls.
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

TEST(TablePrepare, EmptyPaletteIsStatus1) {
  TempDir dir;
  Palette palette;
  Asked asked;
  // The step ends before building, asking or writing.
  EXPECT_EQ(PrepareConversionTable(palette, dir / "t.dat", false, asked.Confirm(), asked.reporter), 1);
  EXPECT_EQ(palette.table.entries.size(), 0u);
  EXPECT_FALSE(PathExists(dir / "t.dat"));
  EXPECT_TRUE(asked.paths.empty());
}

TEST(TablePrepare, BuildsAndStoresReducedTable) {
  TempDir dir;
  Palette palette = TestPalette();
  Asked asked;
  std::string path = dir / "t.dat";
  ASSERT_EQ(PrepareConversionTable(palette, path, true, asked.Confirm(), asked.reporter), 0);
  // The question is put once, even though no file exists yet.
  EXPECT_EQ(asked.paths, std::vector<std::string>{path});
  ASSERT_EQ(palette.table.entries.size(), REDUCED_TABLE_SIZE);
  std::vector<uint8_t> rule(REDUCED_TABLE_SIZE);
  BuildConversionTableByRule(palette, REDUCED_TABLE_SIZE, rule.data());
  EXPECT_TRUE(palette.table.entries == rule);
  // The file is the bare entries, one byte each, with no header.
  EXPECT_EQ(ReadFileBytes(path), std::string(rule.begin(), rule.end()));
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"t.dat"});  // no temporary left
}

TEST(TablePrepare, LoadsByLengthAlone) {
  TempDir dir;
  Palette palette = TestPalette();
  Asked asked;
  // A reduced-size file is a reduced table even when a full one is asked for.
  std::string reduced = dir.Write("r.dat", std::string(REDUCED_TABLE_SIZE, '\x2a'));
  ASSERT_EQ(PrepareConversionTable(palette, reduced, false, asked.Confirm(), asked.reporter), 0);
  EXPECT_EQ(palette.table.entries.size(), REDUCED_TABLE_SIZE);
  // Every entry is 0x2a, which is 42, so any colour gives 42; the palette is not searched.
  EXPECT_EQ(NearestColorIndex(palette, 200, 10, 90), 42);
  // And a full-size file is a full table even with set16.
  std::string fullBytes(FULL_TABLE_SIZE, '\0');
  // A full table has one entry per colour, at red * 65536 + green * 256 + blue.
  fullBytes[(200 << 16) | (10 << 8) | 90] = 7;
  std::string full = dir.Write("f.dat", fullBytes);
  ASSERT_EQ(PrepareConversionTable(palette, full, true, asked.Confirm(), asked.reporter), 0);
  EXPECT_EQ(palette.table.entries.size(), FULL_TABLE_SIZE);
  EXPECT_EQ(NearestColorIndex(palette, 200, 10, 90), 7);
  // Blue 91 has an entry of its own here; in a reduced table 90 and 91 would share one, as both
  // give 6 when divided by 15.
  EXPECT_EQ(NearestColorIndex(palette, 200, 10, 91), 0);
  EXPECT_TRUE(asked.paths.empty());
}

TEST(TablePrepare, OtherLengthIsRebuiltAndAskedAbout) {
  TempDir dir;
  Palette palette = TestPalette();
  std::string path = dir.Write("t.dat", std::string(100, 'x'));
  Asked asked;
  asked.answer = false;
  // 100 bytes is the length of neither table. Refusing the replacement is no failure: the file
  // stays as it was.
  ASSERT_EQ(PrepareConversionTable(palette, path, true, asked.Confirm(), asked.reporter), 0);
  EXPECT_EQ(asked.paths.size(), 1u);
  EXPECT_EQ(ReadFileBytes(path), std::string(100, 'x'));
  EXPECT_EQ(palette.table.entries.size(), REDUCED_TABLE_SIZE);  // used for this run all the same
  // All three channels are multiples of 15, so the reduced table rounds nothing and must agree
  // with the rule exactly.
  EXPECT_EQ(NearestColorIndex(palette, 30, 60, 90), NearestColorByRule(palette, 30, 60, 90));

  asked.answer = true;
  // The refused file still has 100 bytes, so this second run builds and asks again.
  ASSERT_EQ(PrepareConversionTable(palette, path, true, asked.Confirm(), asked.reporter), 0);
  EXPECT_EQ(ReadFileBytes(path).size(), REDUCED_TABLE_SIZE);
}

TEST(TablePrepare, UnwritableTargetIsStatus3AndTableStays) {
  TempDir dir;
  Palette palette = TestPalette();
  Asked asked;
  // The folder the file should go to does not exist.
  std::string path = dir / "missing/t.dat";
  // The answer is yes by default, so status 3 comes from the failed write and not from a refusal.
  EXPECT_EQ(PrepareConversionTable(palette, path, true, asked.Confirm(), asked.reporter), 3);
  EXPECT_EQ(palette.table.entries.size(), REDUCED_TABLE_SIZE);
  EXPECT_EQ(palette.table.entries.size(), REDUCED_TABLE_SIZE);
  EXPECT_FALSE(PathExists(path));
  // A folder standing where the file should be: untouched.
  dir.MakeDir("taken.dat");
  EXPECT_EQ(PrepareConversionTable(palette, dir / "taken.dat", true, asked.Confirm(), asked.reporter), 3);
  EXPECT_EQ(palette.table.entries.size(), REDUCED_TABLE_SIZE);
  EXPECT_EQ(ListNames(dir / "taken.dat"), std::vector<std::string>{});
  // Neither a temporary file nor the folder "missing" has been created along the way.
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"taken.dat"});
}

}  // namespace
