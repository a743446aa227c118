// The conversion table through the real program: a new .dat, loading it
// again, the question about a file of another length, a reduced table used
// by its length, and a folder the program may not write to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

using support::RandomAct;
using support::SolidTga;

// The first mip level of a 16 x 16 .wal ("" when the file is no .wal).
std::string FirstLevel(const std::string& wal) { return support::ParseWal(wal).levels[0]; }

struct TableRunFolder {
  TempDir dir;
  Palette palette;
  TableRunFolder() {
    dir.Write("p.act", RandomAct(99));
    dir.Write("img/wall.tga", SolidTga(200, 100, 50));
    EXPECT_TRUE(LoadPalette(palette, dir / "p.act").ok());
  }
  RunResult Run(std::vector<std::string> extra, const std::string& input = "") {
    std::vector<std::string> args = {"-PALette", "p.act", "-Folder", "img"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunKaltex(args, dir.path(), input);
  }
};

TEST(TableRun, NewFullTableThenLoadedSilently) {
  TableRunFolder s;
  RunResult first = s.Run({"-LookUp", "t.dat"});
  EXPECT_EQ(first.exitCode, 0) << first.out;
  EXPECT_NE(first.out.find("Initializing conversion table...\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Writing conversion table...\n"), std::string::npos);
  EXPECT_EQ(first.out.find("already exists"), std::string::npos);
  std::string dat = ReadFileBytes(s.dir / "t.dat");
  ASSERT_EQ(dat.size(), FULL_TABLE_SIZE);
  for (uint32_t i = 0; i < FULL_TABLE_SIZE; i += 4999) {
    uint32_t r, g, b;
    TableEntryColor(FULL_TABLE_SIZE, i, r, g, b);
    ASSERT_EQ(static_cast<uint8_t>(dat[i]), NearestColorByRule(s.palette, r, g, b)) << "entry " << i;
  }
  EXPECT_EQ(FirstLevel(ReadFileBytes(s.dir / "img/wall.wal")),
            std::string(256, static_cast<char>(NearestColorByRule(s.palette, 200, 100, 50))));

  RunResult second = s.Run({"-LookUp", "t.dat", "-Replace"});
  EXPECT_EQ(second.exitCode, 0) << second.out;
  EXPECT_NE(second.out.find("Loading conversion table...\n"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("Initializing"), std::string::npos);
  EXPECT_EQ(second.out.find("Writing conversion table"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(s.dir / "t.dat"), dat);
}

TEST(TableRun, NewReducedTableWithSet16) {
  TableRunFolder s;
  RunResult run = s.Run({"-LookUp", "small", "-Set16"});  // ".dat" is appended
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::string dat = ReadFileBytes(s.dir / "small.dat");
  ASSERT_EQ(dat.size(), REDUCED_TABLE_SIZE);
  std::vector<uint8_t> rule(REDUCED_TABLE_SIZE);
  BuildConversionTableByRule(s.palette, REDUCED_TABLE_SIZE, rule.data());
  EXPECT_TRUE(dat == std::string(rule.begin(), rule.end()));
  // 200, 100, 50 is looked up as 195, 90, 45.
  EXPECT_EQ(FirstLevel(ReadFileBytes(s.dir / "img/wall.wal")),
            std::string(256, static_cast<char>(NearestColorByRule(s.palette, 195, 90, 45))));
}

TEST(TableRun, OtherLengthAskedAboutAndKeptOnNo) {
  TableRunFolder s;
  s.dir.Write("t.dat", std::string(100, 'q'));
  RunResult run = s.Run({"-LookUp", "t.dat", "-Set16"}, "n");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  size_t question = run.out.find("\"t.dat\" already exists, replace? [Yes/No/Always/Skip all]");
  ASSERT_NE(question, std::string::npos) << run.out;
  // Kept: the table is not written, and the line does not say it is.
  EXPECT_EQ(run.out.find("Writing conversion table..."), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(s.dir / "t.dat"), std::string(100, 'q'));
  EXPECT_EQ(FirstLevel(ReadFileBytes(s.dir / "img/wall.wal")),
            std::string(256, static_cast<char>(NearestColorByRule(s.palette, 195, 90, 45))));
}

TEST(TableRun, ReducedFileUsedWithoutSet16) {
  TableRunFolder s;
  std::vector<uint8_t> rule(REDUCED_TABLE_SIZE);
  BuildConversionTableByRule(s.palette, REDUCED_TABLE_SIZE, rule.data());
  const std::string table(rule.begin(), rule.end());
  s.dir.Write("t.dat", table);
  // A colour whose nearest entry differs from that of its reduced colour.
  s.dir.Write("img/wall.tga", SolidTga(210, 100, 50));
  ASSERT_NE(NearestColorByRule(s.palette, 210, 100, 50), NearestColorByRule(s.palette, 210, 90, 45));
  RunResult run = s.Run({"-LookUp", "t.dat"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("Loading conversion table..."), std::string::npos);
  EXPECT_EQ(run.out.find("Initializing"), std::string::npos) << run.out;
  // 210, 100, 50 is looked up as 210, 90, 45: the reduced table answered.
  EXPECT_EQ(FirstLevel(ReadFileBytes(s.dir / "img/wall.wal")),
            std::string(256, static_cast<char>(NearestColorByRule(s.palette, 210, 90, 45))));
  EXPECT_EQ(ReadFileBytes(s.dir / "t.dat"), table);
}

TEST(TableRun, EmptyFolderEndsWithNoImageAfterTheTable) {
  TableRunFolder s;
  s.dir.MakeDir("none");
  RunResult run = RunKaltex({"-PALette", "p.act", "-Folder", "none", "-LookUp", "t", "-S16"},
                            s.dir.path());
  EXPECT_EQ(run.exitCode, 5) << run.out;
  EXPECT_NE(run.out.find("Writing conversion table...\nNo image found"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(s.dir / "t.dat").size(), REDUCED_TABLE_SIZE);
}

// The table's folder is not writable for the user running the program: the
// file cannot be stored (status 3, the exit code), the built table still
// converts the image, which goes to a folder that is writable.
TEST(TableRun, UnwritableFolderIsStatus3AndTableStillUsed) {
  TableRunFolder s;
  // Not writable by anyone, its owner too (when the tests run as a user).
  ASSERT_EQ(chmod(s.dir.path().c_str(), 0555), 0);
  ASSERT_EQ(chmod((s.dir / "img").c_str(), 0777), 0);
  RunRequest request;
  request.args = {"-PALette", "p.act", "-Folder", "img", "-LookUp", "t.dat", "-Set16"};
  request.cwd = s.dir.path();
  request.unprivileged = true;
  const RunResult run = RunProcess(request);
  EXPECT_EQ(run.exitCode, 3) << run.out;
  EXPECT_NE(run.out.find("t.dat: unable to write!"), std::string::npos) << run.out;
  EXPECT_FALSE(PathExists(s.dir / "t.dat"));
  std::vector<std::string> names = ListNames(s.dir.path());
  EXPECT_EQ(names, (std::vector<std::string>{"img", "p.act"}));
  EXPECT_EQ(FirstLevel(ReadFileBytes(s.dir / "img/wall.wal")),
            std::string(256, static_cast<char>(NearestColorByRule(s.palette, 195, 90, 45))));
}

}  // namespace
