// ConfirmOverwrite where it decides without a question: absent targets,
// standing answers in the flags word, and entries that are no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "driver/flags.h"
#include "intake/intake.h"
#include "support/harness.h"

namespace {

struct ConfirmCase {
  const char* name;
  uint32_t flags;
  bool expected;
};

// Never a question here: the flags or the target's absence decide.
TEST(PromptConfirm, DecidesWithoutAsking) {
  TempDir dir;
  std::string present = dir.Write("old.wal", "OLD");
  const ConfirmCase present_cases[] = {
      {"replace", FLAG_REPLACE, true},
      {"skip", FLAG_SKIP, false},
      {"both", FLAG_REPLACE | FLAG_SKIP, false},
  };
  for (const ConfirmCase& c : present_cases) {
    uint32_t flags = c.flags | FLAG_NOCHECK;
    EXPECT_EQ(ConfirmOverwrite(present, flags, FLAG_REPLACE, FLAG_SKIP), c.expected) << c.name;
    EXPECT_EQ(flags, c.flags | FLAG_NOCHECK) << c.name;
    // Going ahead does not delete: the writer's rename replaces the file.
    EXPECT_EQ(ReadFileBytes(present), "OLD") << c.name;
  }
}

TEST(PromptConfirm, AbsentTargetsAndNonFilesGoAheadUnchanged) {
  TempDir dir;
  dir.MakeDir("folder.wal");
  ASSERT_EQ(mkfifo((dir / "pipe.wal").c_str(), 0666), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling.wal").c_str()), 0);
  dir.Write("ab.wal", "OLD");
  for (const char* name : {"missing.wal", "folder.wal", "pipe.wal", "dangling.wal", "a?.wal"}) {
    for (uint32_t start : {0u, FLAG_SKIP, FLAG_REPLACE}) {
      uint32_t flags = start;
      EXPECT_TRUE(ConfirmOverwrite(dir / name, flags, FLAG_REPLACE, FLAG_SKIP)) << name;
      EXPECT_EQ(flags, start) << name;
    }
  }
  EXPECT_TRUE(PathExists(dir / "folder.wal"));
  EXPECT_TRUE(PathExists(dir / "pipe.wal"));
  EXPECT_EQ(ReadFileBytes(dir / "ab.wal"), "OLD");
}

// The masks are the caller's: other bits of the word play no part.
TEST(PromptConfirm, UsesTheGivenMasks) {
  TempDir dir;
  std::string present = dir.Write("t.dat", "OLD");
  uint32_t flags = 0x100;
  EXPECT_FALSE(ConfirmOverwrite(present, flags, 0x200, 0x100));
  flags = 0x200;
  EXPECT_TRUE(ConfirmOverwrite(present, flags, 0x200, 0x100));
}

}  // namespace
