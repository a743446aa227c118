// A conversion table made for another palette, through the real program:
// reported and never used, rebuilt when it may be replaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// The shipped palette with its colours in reverse order: every table entry
// of the one is wrong for the other.
std::string ReversedPalette() {
  const std::string act = ShippedAct();
  std::string reversed;
  for (int i = 255; i >= 0; --i) reversed += act.substr(size_t(i) * 3, 3);
  return reversed;
}

struct StaleCase {
  const char* name;
  std::vector<std::string> args;  // after the palette, folder and -LookUp
  std::string input;              // answers typed
  bool rebuilt;
};

class StaleTable : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleTable, IsReportedAndNeverUsed) {
  const StaleCase& c = GetParam();
  TempDir dir;
  dir.Write("shipped.act", ShippedAct());
  dir.Write("reversed.act", ReversedPalette());
  dir.Write("img/wall.tga", support::Tga(32, 32, [](unsigned x, unsigned y) -> uint32_t {
              return 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | ((x * y) & 255);
            }));
  // The exact search with the second palette, without any table.
  RunResult run = RunKaltex({"-PALette", "reversed.act", "-Folder", "img"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string exact = ReadFileBytes(dir / "img/wall.wal");
  // A full table for the first palette, then the second palette with it.
  run = RunKaltex({"-PALette", "shipped.act", "-Folder", "img", "-LookUp", "colours", "-Replace"},
                  dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string stale = ReadFileBytes(dir / "colours.dat");
  ASSERT_EQ(stale.size(), 16777216u);
  // No texture left to ask about: the only question is the table's.
  ASSERT_EQ(std::remove((dir / "img/wall.wal").c_str()), 0);
  std::vector<std::string> args = {"-PALette", "reversed.act", "-Folder", "img", "-LookUp", "colours"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run = RunKaltex(args, dir.path(), c.input);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Loading conversion table...\ncolours.dat: built for another palette!\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "img/wall.wal"), exact) << run.out;
  const std::string dat = ReadFileBytes(dir / "colours.dat");
  if (!c.rebuilt) {
    EXPECT_EQ(dat, stale);
    EXPECT_EQ(run.out.find("Initializing conversion table..."), std::string::npos) << run.out;
    return;
  }
  ASSERT_EQ(dat.size(), 16777216u);
  EXPECT_NE(dat, stale);
  // The rebuilt table is loaded without a word on the next run.
  run = RunKaltex({"-PALette", "reversed.act", "-Folder", "img", "-LookUp", "colours", "-Replace"},
                  dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("built for another palette"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Initializing conversion table..."), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "img/wall.wal"), exact) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StaleTable,
    ::testing::Values(StaleCase{"Replace", {"-Replace"}, "", true},
                      StaleCase{"Skip", {"-SKip"}, "", false},
                      StaleCase{"AnsweredYes", {}, "y", true},
                      StaleCase{"AnsweredNo", {}, "n", false},
                      StaleCase{"EndOfInput", {}, "", false}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

}  // namespace
