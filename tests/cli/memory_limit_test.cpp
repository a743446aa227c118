// The real program under a small address-space limit (ulimit -v): no room
// for the 16 MB conversion table, built or loaded, gives a message and the
// run goes on searching the palette, with the same textures as with a table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {


// The program runs in about 12 MB of address space (TGA images need no image
// library); the 16 MB table does not fit beside it.
constexpr int kLimitKb = 20000;

// A 32-bit TGA with a pattern of x and y.
std::string PatternTarga(int width, int height) {
  return support::Tga(width, height, [](int x, int y) {
    return 0xFF000000u | uint32_t((x ^ y) & 255) << 16 | uint32_t((y * 5) & 255) << 8 | uint32_t((x * 7) & 255);
  });
}

struct Limited {
  std::string out;
  int exitCode = -1;
};

// Runs kaltex with args in cwd, its address space limited to limitKb.
Limited RunLimited(const std::vector<std::string>& args, const std::string& cwd, int limitKb) {
  std::string command = "cd '" + cwd + "' && ulimit -v " + std::to_string(limitKb) + " && '" +
                        KaltexBinary() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  Limited run;
  run.out = RunCommand("(" + command + " </dev/null 2>&1; echo \"EXIT=$?\")");
  size_t at = run.out.rfind("EXIT=");
  if (at != std::string::npos) run.exitCode = std::stoi(run.out.substr(at + 5));
  return run;
}

struct TableCase {
  const char* name;
  bool tableOnDisk;  // load an existing full table instead of building it
};

class TableWithoutMemory : public testing::TestWithParam<TableCase> {};

TEST_P(TableWithoutMemory, SaysSoAndSearchesThePalette) {
  if (ProgramSanitized()) GTEST_SKIP() << "the sanitizer's own memory does not fit a small address space";
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("free/a.tga", PatternTarga(64, 32));
  dir.Write("free/b.tga", PatternTarga(16, 16));
  dir.Write("tight/a.tga", PatternTarga(64, 32));
  dir.Write("tight/b.tga", PatternTarga(16, 16));
  // Reference textures made without a limit, through a full table.
  RunResult reference =
      RunKaltex({"-PALette", "pal.act", "-Folder", "free", "-LookUp", "colors"}, dir.path());
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  ASSERT_EQ(ReadFileBytes(dir / "colors.dat").size(), 16777216u);
  if (!GetParam().tableOnDisk) {
    ASSERT_EQ(std::remove((dir / "colors.dat").c_str()), 0);
  }

  Limited run = RunLimited({"-PALette", "pal.act", "-Folder", "tight", "-LookUp", "colors"},
                           dir.path(), kLimitKb);
  EXPECT_NE(run.out.find("colors.dat: not enough memory!\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Converted "), std::string::npos) << "a normal end: " << run.out;
  EXPECT_EQ(run.exitCode, 3) << run.out;
  for (const char* name : {"a.wal", "b.wal"}) {
    std::string expected = ReadFileBytes(dir / "free/" + name);
    ASSERT_FALSE(expected.empty());
    // Everything after the texture's name (which names its folder).
    EXPECT_EQ(ReadFileBytes(dir / "tight/" + name).substr(32), expected.substr(32)) << name;
  }
  if (GetParam().tableOnDisk) {
    EXPECT_EQ(ReadFileBytes(dir / "colors.dat").size(), 16777216u) << "the table file is kept";
  } else {
    EXPECT_FALSE(PathExists(dir / "colors.dat"));
  }
  for (const std::string& name : ListNames(dir.path())) {
    EXPECT_NE(name[0], '.') << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TableWithoutMemory,
                         testing::Values(TableCase{"Built", false}, TableCase{"Loaded", true}),
                         [](const testing::TestParamInfo<TableCase>& info) {
                           return std::string(info.param.name);
                         });

// An image too big for the memory left is reported as unreadable; the images
// around it are converted and the run ends normally.
TEST(ImageWithoutMemory, IsUnreadableAndTheRunGoesOn) {
  if (ProgramSanitized()) GTEST_SKIP() << "the sanitizer's own memory does not fit a small address space";
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("tex/a.tga", PatternTarga(16, 16));
  dir.Write("tex/huge.tga", PatternTarga(2048, 2048));
  dir.Write("tex/z.tga", PatternTarga(16, 16));
  Limited run = RunLimited({"-PALette", "pal.act", "-Folder", "tex"}, dir.path(), kLimitKb);
  EXPECT_NE(run.out.find("tex/huge.tga: unable to read! (out of memory)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Converted 2 file(s)"), std::string::npos) << "a normal end: " << run.out;
  EXPECT_EQ(run.exitCode, 7) << run.out;  // an image listed but not converted
  EXPECT_FALSE(PathExists(dir / "tex/huge.wal"));
  EXPECT_EQ(ReadFileBytes(dir / "tex/a.wal").size(), 100u + 256 + 64 + 16 + 4);
  EXPECT_EQ(ReadFileBytes(dir / "tex/z.wal").size(), 100u + 256 + 64 + 16 + 4);
}

// A large image in a batch, under any limit in which it converts alone: the
// batch gives the textures and the exit code of a run without a limit, with
// one thread and with one per processor.  The table built in memory for the
// batch, given up for the large image, leaves its room whole for it.
TEST(ImageWithoutMemory, OneThatConvertsAloneConvertsInABatch) {
  if (ProgramSanitized()) GTEST_SKIP() << "the sanitizer's own memory does not fit a small address space";
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("alone/big.tga", PatternTarga(2048, 2048));
  dir.Write("free/big.tga", PatternTarga(2048, 2048));
  for (int i = 0; i < 8; ++i) dir.Write("free/" + support::Numbered("s", i) + ".tga", PatternTarga(64, 64));
  RunResult reference = RunKaltex({"-PALette", "pal.act", "-Folder", "free"}, dir.path());
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  // The smallest limit, in steps of 2 MB, under which the image converts alone.
  int alone = 0;
  for (int limitKb = 30000; limitKb <= 120000 && alone == 0; limitKb += 2000) {
    if (RunLimited({"-PALette", "pal.act", "-Folder", "alone", "-Replace"}, dir.path(), limitKb)
            .exitCode == 0) {
      alone = limitKb;
    }
  }
  ASSERT_NE(alone, 0) << "the image never converted alone";
  for (int limitKb : {alone, alone + 4000, alone + 14000}) {
    for (const char* jobs : {"1", "0"}) {
      SCOPED_TRACE(std::to_string(limitKb) + " KB, -Jobs " + jobs);
      TempDir tight;
      for (const std::string& name : ListNames(dir / "free")) {
        if (name.find(".tga") != std::string::npos) {
          tight.Write(name, ReadFileBytes(dir / "free/" + name));
        }
      }
      Limited run = RunLimited({"-PALette", dir / "pal.act", "-Folder", ".", "-Jobs", jobs},
                               tight.path(), limitKb);
      EXPECT_EQ(run.exitCode, 0) << run.out;
      EXPECT_NE(run.out.find("Converted 9 file(s)"), std::string::npos) << run.out;
      for (const std::string& name : ListNames(dir / "free")) {
        if (name.find(".wal") == std::string::npos) continue;
        // Everything after the texture's name (which names its folder).
        EXPECT_EQ(ReadFileBytes(tight / name).substr(32), ReadFileBytes(dir / "free/" + name).substr(32))
            << name;
      }
    }
  }
}

}  // namespace
