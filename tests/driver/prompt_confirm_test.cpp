// The overwrite policy where it decides without a question: absent targets,
// standing answers, and entries that are no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "driver/prompt.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

// Never a question here: the standing answers or the target's absence decide.
TEST(PromptConfirm, DecidesWithoutAsking) {
  TempDir dir;
  std::string present = dir.Write("old.wal", "OLD");
  const struct {
    const char* name;
    bool replaceAll;
    bool skipAll;
    bool expected;
  } cases[] = {
      {"replace", true, false, true},
      {"skip", false, true, false},
      {"both", true, true, false},  // -SKip wins
  };
  for (const auto& c : cases) {
    OverwritePolicy policy(c.replaceAll, c.skipAll);
    EXPECT_EQ(policy.Confirm(present), c.expected) << c.name;
    EXPECT_EQ(policy.Confirm(present), c.expected) << c.name;  // and stays so
    // Going ahead does not delete: the writer's rename replaces the file.
    EXPECT_EQ(ReadFileBytes(present), "OLD") << c.name;
  }
}

// Absent targets go ahead whatever stands.  Entries that are no file are
// never asked about: kept by skipping like any existing file, otherwise
// handed to the writer, which refuses to replace them.
TEST(PromptConfirm, AbsentTargetsAndNonFilesGoAheadUnchanged) {
  TempDir dir;
  dir.MakeDir("folder.wal");
  ASSERT_EQ(mkfifo((dir / "pipe.wal").c_str(), 0666), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling.wal").c_str()), 0);
  dir.Write("ab.wal", "OLD");
  for (const char* name : {"missing.wal", "a?.wal"}) {
    for (bool skipAll : {false, true}) {
      OverwritePolicy policy(!skipAll, skipAll);
      EXPECT_TRUE(policy.Confirm(dir / name)) << name;
    }
  }
  for (const char* name : {"folder.wal", "pipe.wal", "dangling.wal"}) {
    OverwritePolicy replacing(true, false);
    EXPECT_TRUE(replacing.Confirm(dir / name)) << name;
    OverwritePolicy asking(false, false);
    EXPECT_TRUE(asking.Confirm(dir / name)) << name << ": no question (stdin is not read)";
    OverwritePolicy skipping(false, true);
    EXPECT_FALSE(skipping.Confirm(dir / name)) << name;
  }
  EXPECT_TRUE(PathExists(dir / "folder.wal"));
  EXPECT_TRUE(PathExists(dir / "pipe.wal"));
  EXPECT_EQ(ReadFileBytes(dir / "ab.wal"), "OLD");
}

}  // namespace
