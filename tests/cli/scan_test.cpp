// The folder scan and the sub-folder search through the real program: the
// -Folder value prefixes every entry, an empty folder has no image.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "support/harness.h"

// Through the program: a relative -Folder and an absolute one both prefix
// every entry, and -SubFolders announces its search.
TEST(SourcesScan, ProgramUsesFolderAsEntryPrefix) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  dir.Write("tex/a.tga", "not an image");
  dir.Write("tex/sub/b.png", "not an image");
  RunResult flat = RunKaltex({"-PALette", "pal.act", "-Folder", "tex"}, dir.path());
  EXPECT_NE(flat.out.find("tex/a.tga: unable to read!"), std::string::npos) << flat.out;
  EXPECT_EQ(flat.out.find("b.png"), std::string::npos) << flat.out;
  EXPECT_EQ(flat.out.find("Searching for files in sub folders..."), std::string::npos);

  RunResult deep = RunKaltex({"-PALette", dir / "pal.act", "-Folder", dir / "tex", "-SubFolders"},
                             "/");
  size_t search = deep.out.find("Searching for files in sub folders...");
  size_t a = deep.out.find(dir.path() + "/tex/a.tga: unable to read!");
  size_t b = deep.out.find(dir.path() + "/tex/sub/b.png: unable to read!");
  EXPECT_NE(search, std::string::npos) << deep.out;
  EXPECT_NE(a, std::string::npos) << deep.out;
  EXPECT_NE(b, std::string::npos) << deep.out;
  EXPECT_LT(search, a);
  EXPECT_LT(a, b);
  EXPECT_NE(deep.out.find("Converted 0 file(s)"), std::string::npos) << deep.out;
  EXPECT_EQ(deep.exitCode, 7);
}

TEST(SourcesScan, ProgramReportsNoImageForEmptyFolder) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  dir.Write("tex/sub/b.png", "x");
  RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "tex"}, dir.path());
  EXPECT_NE(run.out.find("No image found"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 5);
}
