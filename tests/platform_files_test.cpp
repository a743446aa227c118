// File layer on real temporary folders: listing, attributes and masks,
// wildcards, order, handles and safe replacement.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/harness.h"

namespace {

// Collects a whole listing: the call with a pattern starts the search and yields the first name,
// the calls without arguments continue it, and an empty name ends it. The search position is kept
// behind ListDirectory, so nothing in the loop may start another listing. No match gives an empty
// vector.
std::vector<std::string> ListAll(const std::string& pattern, uint32_t mask) {
  std::vector<std::string> names;
  for (std::string name = ListDirectory(pattern, mask); !name.empty(); name = ListDirectory()) {
    names.push_back(name);
  }
  return names;
}

using Names = std::vector<std::string>;

// plain.png, ro.png (0444), .hidden.png, fifo, dangling (link), sub/, .hsub/,
// linkdir -> sub
struct MixedFolder {
  TempDir dir;
  MixedFolder() {
    dir.Write("plain.png", "p");
    dir.Write("ro.png", "r");
    // Mode 0444 is what gives this entry its read-only attribute; plain.png is left without
    // attributes for comparison.
    chmod((dir / "ro.png").c_str(), 0444);
    dir.Write(".hidden.png", "h");
    mkfifo((dir / "fifo").c_str(), 0644);
    // Link targets are relative to the folder holding the link, so "nowhere" resolves to nothing
    // while "sub" below resolves to the real folder.
    EXPECT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    dir.MakeDir("sub");
    dir.MakeDir(".hsub");
    EXPECT_EQ(symlink("sub", (dir / "linkdir").c_str()), 0);
  }
};

}  // namespace

// An entry is admitted when every attribute bit it carries is in the mask. An entry without bits
// therefore passes any mask, which is why plain.png turns up in each list, even when folders are
// asked for.
TEST(PlatformFilesListing, MasksAdmitByAttributes) {
  MixedFolder f;
  std::string all = f.dir / "*";
  EXPECT_EQ(ListAll(all, MASK_FILES), (Names{".hidden.png", "plain.png", "ro.png"}));
  EXPECT_EQ(ListAll(all, MASK_VISIBLE_FILES), (Names{"plain.png", "ro.png"}));
  // Folders without other bits, and entries carrying no bit at all.
  EXPECT_EQ(ListAll(all, MASK_DIRECTORIES), (Names{"linkdir", "plain.png", "sub"}));
  // .hsub carries both the folder and the hidden bit, so it needs both in the mask. ro.png stays
  // out because its read-only bit is in neither.
  EXPECT_EQ(ListAll(all, MASK_DIRECTORIES | ATTR_HIDDEN),
            (Names{".hidden.png", ".hsub", "linkdir", "plain.png", "sub"}));
  // The fifo and the dangling link carry the system bit, which keeps them out of the file masks
  // above.
  EXPECT_EQ(ListAll(all, ATTR_SYSTEM), (Names{"dangling", "fifo", "plain.png"}));
  EXPECT_EQ(ListAll(all, 0), (Names{"plain.png"}));
}

// EntryExists applies the same mask rule as the listing, but to one named entry.
TEST(PlatformFilesListing, ExistenceTestsOfHiddenAndReadOnlyFiles) {
  MixedFolder f;
  EXPECT_TRUE(EntryExists(f.dir / ".hidden.png", MASK_FILES));
  EXPECT_FALSE(EntryExists(f.dir / ".hidden.png", MASK_VISIBLE_FILES));
  EXPECT_TRUE(EntryExists(f.dir / "ro.png", MASK_VISIBLE_FILES));
  EXPECT_FALSE(EntryExists(f.dir / "fifo", MASK_FILES));
  EXPECT_FALSE(EntryExists(f.dir / "dangling", MASK_FILES));
  EXPECT_FALSE(EntryExists(f.dir / "sub", MASK_FILES));
  EXPECT_TRUE(EntryExists(f.dir / "sub", MASK_DIRECTORIES));
  EXPECT_FALSE(EntryExists(f.dir / "missing.png", MASK_FILES));
  // A folder never carries the read-only bit, whatever its mode.
  chmod((f.dir / "sub").c_str(), 0555);
  // MASK_DIRECTORIES does not admit the read-only bit, as ro.png showed in the mask test, so a
  // folder given that bit for its 0555 mode would vanish here.
  EXPECT_TRUE(EntryExists(f.dir / "sub", MASK_DIRECTORIES));
}

TEST(PlatformFilesListing, WildcardsAndExactNames) {
  TempDir dir;
  for (const char* name : {"a.png", "b.PNG", "noext", "ab.tga", "abc.tga", "x.y.z", "wall"}) {
    dir.Write(name, "x");
  }
  struct Case {
    std::string pattern;
    Names expected;
  };
  // A trailing ".*" also matches a name with no dot at all: "*.*" finds "noext" and "wall.*" finds
  // "wall". In "*.z" the star runs across the earlier dot of "x.y.z". "?" needs exactly one
  // letter, and no name here is that short.
  const Case cases[] = {
      {"*.*", {"a.png", "ab.tga", "abc.tga", "b.PNG", "noext", "wall", "x.y.z"}},
      {"*", {"a.png", "ab.tga", "abc.tga", "b.PNG", "noext", "wall", "x.y.z"}},
      {"*.png", {"a.png"}},  // case-sensitive
      {"*.PNG", {"b.PNG"}},
      {"??.tga", {"ab.tga"}},
      {"a*.tga", {"ab.tga", "abc.tga"}},
      {"*.z", {"x.y.z"}},
      {"wall.*", {"wall"}},
      {"wall", {"wall"}},
      {"WALL", {}},
      {"?", {}},
      {"nothing*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListAll(dir / c.pattern, MASK_FILES), c.expected) << c.pattern;
  }
}

// The accented letter is two bytes in UTF-8, c3 a9. "caf?.png" must still match it, so "?" steps
// over a whole letter and not a byte.
TEST(PlatformFilesListing, BackslashesSeparateFoldersAndQuestionMarkTakesOneLetter) {
  TempDir dir;
  dir.Write("deep/er/caf\xc3\xa9.png", "x");
  EXPECT_EQ(ListAll(dir.path() + "\\deep\\er\\*.png", MASK_FILES), (Names{"caf\xc3\xa9.png"}));
  EXPECT_EQ(ListAll(dir / "deep/er/caf?.png", MASK_FILES), (Names{"caf\xc3\xa9.png"}));
  EXPECT_TRUE(EntryExists(dir.path() + "\\deep\\er", MASK_DIRECTORIES));
}

TEST(PlatformFilesListing, SortedByLowerCaseThenRawBytesWithoutDotEntries) {
  TempDir dir;
  for (const char* name : {"b", "B", "a", "C", "_x", "Ab", "aB"}) dir.Write(name, "x");
  // Names compare in lower case first, and equal ones by raw bytes: "Ab" and "aB" both fold to
  // "ab", then "A" (0x41) goes before "a" (0x61). "_" (0x5f) leads because it sorts below
  // lower-case letters; folding to upper case would put it last.
  EXPECT_EQ(ListAll(dir / "*.*", MASK_FILES), (Names{"_x", "a", "Ab", "aB", "B", "b", "C"}));
  // The seven files carry no bits and pass this mask; "." and ".." would raise the count to nine.
  // Naming them outright, as below, finds nothing either.
  EXPECT_EQ(ListAll(dir / "*", MASK_DIRECTORIES | ATTR_HIDDEN).size(), 7u);
  EXPECT_EQ(ListDirectory(dir / ".", MASK_DIRECTORIES | ATTR_HIDDEN), "");
  EXPECT_EQ(ListDirectory(dir / "..", MASK_DIRECTORIES | ATTR_HIDDEN), "");
}

// There is one search at a time. The second pattern discards the pending "two.png", so the next
// continuation returns an empty name. A pattern in a missing folder ends the search in the same
// way.
TEST(PlatformFilesListing, NewPatternEndsThePreviousSearch) {
  TempDir dir;
  dir.Write("one.png", "x");
  dir.Write("two.png", "x");
  EXPECT_EQ(ListDirectory(dir / "*.png", MASK_FILES), "one.png");
  EXPECT_EQ(ListDirectory(dir / "one.png", MASK_FILES), "one.png");
  EXPECT_EQ(ListDirectory(), "");
  EXPECT_EQ(ListDirectory(dir / "missing-folder/*", MASK_FILES), "");
  EXPECT_EQ(ListDirectory(), "");
}

// Here "*" and "?" are plain characters, so "w*.dat" exists only because a file has exactly that
// name. Callers can thus test a name that happens to contain a wildcard.
TEST(PlatformFilesListing, ExistenceTestTakesTheNameLetterForLetter) {
  TempDir dir;
  dir.Write("a.png", "x");
  dir.Write("b.png", "x");
  dir.Write("w*.dat", "x");
  EXPECT_FALSE(EntryExists(dir / "*.png", MASK_FILES));
  EXPECT_FALSE(EntryExists(dir / "?.png", MASK_FILES));
  EXPECT_TRUE(EntryExists(dir / "w*.dat", MASK_FILES));
  EXPECT_FALSE(EntryExists(dir / "x*.dat", MASK_FILES));
  // It leaves a listing under way alone.
  EXPECT_EQ(ListDirectory(dir / "*.png", MASK_FILES), "a.png");
  EXPECT_TRUE(EntryExists(dir / "w*.dat", MASK_FILES));
  EXPECT_EQ(ListDirectory(), "b.png");
}

// Position 1 is the first byte, and 0 carries on where the last transfer on that handle stopped.
// "hello" fills 1 to 5 and " world" 6 to 11; then "J" overwrites 1 and the continuing "E"
// overwrites 2, leaving the length at 11.
TEST(PlatformFilesHandles, PositionsCountFromOneAndZeroContinues) {
  TempDir dir;
  std::string path = dir / "data.bin";
  int out = CreateBinary(path);
  ASSERT_NE(out, NO_HANDLE);
  EXPECT_EQ(WriteAt(out, 1, "hello", 5), 5u);
  EXPECT_EQ(WriteAt(out, 0, " world", 6), 6u);
  EXPECT_EQ(WriteAt(out, 1, "J", 1), 1u);
  EXPECT_EQ(WriteAt(out, 0, "E", 1), 1u);
  EXPECT_EQ(FileLength(out), 11);
  Close(out);
  EXPECT_EQ(ReadFileBytes(path), "JEllo world");

  int in = OpenBinary(path);
  ASSERT_NE(in, NO_HANDLE);
  char buffer[16] = {};
  // Byte 7 is the "w". Three bytes move the position to 10, so the next read finds only "ld"
  // although 16 were asked for, and the one after it gets 0.
  EXPECT_EQ(ReadAt(in, 7, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "wor");
  EXPECT_EQ(ReadAt(in, 0, buffer, 16), 2u);  // short at the end of the file
  EXPECT_EQ(std::string(buffer, 2), "ld");
  EXPECT_EQ(ReadAt(in, 0, buffer, 4), 0u);
  EXPECT_EQ(ReadAt(in, 1, buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "JE");
  // A negative position is refused and counts as zero bytes read. The calls on the closed handle
  // below fail just as quietly, with 0 and -1.
  EXPECT_EQ(ReadAt(in, -1, buffer, 2), 0u);
  Close(in);
  Close(in);  // harmless when repeated
  EXPECT_EQ(ReadAt(in, 1, buffer, 2), 0u);
  EXPECT_EQ(FileLength(in), -1);
}

TEST(PlatformFilesHandles, CreateEmptiesAndOpenRefusesWhatIsNoFile) {
  TempDir dir;
  std::string path = dir.Write("old.bin", "old content");
  int h = CreateBinary(path);
  ASSERT_NE(h, NO_HANDLE);
  EXPECT_EQ(FileLength(h), 0);
  Close(h);
  mkfifo((dir / "fifo").c_str(), 0644);
  dir.MakeDir("folder");
  // Opening a fifo for reading normally blocks until a writer appears, and none ever does here.
  EXPECT_EQ(OpenBinary(dir / "fifo"), NO_HANDLE);  // must not hang
  EXPECT_EQ(OpenBinary(dir / "folder"), NO_HANDLE);
  EXPECT_EQ(OpenBinary(dir / "missing"), NO_HANDLE);
  EXPECT_EQ(CreateBinary(dir / "no/such/folder/x"), NO_HANDLE);
}

// Handles are numbered 1 to 255, and each open takes its own even for the same file. Replacements
// draw on the same pool, so CreateReplacement fails too when it is full.
TEST(PlatformFilesHandles, PoolHolds255Handles) {
  TempDir dir;
  std::string path = dir.Write("f", "x");
  std::vector<int> handles;
  for (int i = 0; i < 255; ++i) {
    int h = OpenBinary(path);
    ASSERT_NE(h, NO_HANDLE) << i;
    EXPECT_GE(h, 1);
    EXPECT_LE(h, 255);
    handles.push_back(h);
  }
  EXPECT_FALSE(HandleAvailable());
  EXPECT_EQ(OpenBinary(path), NO_HANDLE);
  EXPECT_EQ(CreateReplacement(dir / "g"), NO_HANDLE);
  Close(handles.back());
  EXPECT_TRUE(HandleAvailable());
  EXPECT_NE(OpenBinary(path), NO_HANDLE);
  // The last open's handle was not stored, so all numbers are closed by value. The pool outlives
  // the test, and handles left open would starve later ones.
  for (int h = 1; h <= 255; ++h) Close(h);
  EXPECT_TRUE(HandleAvailable());
}

// New content goes into a second file beside the target, which keeps its old bytes until the
// commit. Byte 4 of "new content" is the space, so writing "!" there gives "new!content".
TEST(PlatformFilesReplacement, CommitReplacesTheTarget) {
  TempDir dir;
  std::string target = dir.Write("wall.wal", "old");
  int h = CreateReplacement(target);
  ASSERT_NE(h, NO_HANDLE);
  Names during = ListNames(dir.path());
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0].rfind(".wall.wal.", 0), 0u) << during[0];  // hidden, in the same folder
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(WriteAt(h, 1, "new content", 11), 11u);
  EXPECT_EQ(WriteAt(h, 4, "!", 1), 1u);
  EXPECT_TRUE(CommitReplacement(h));
  EXPECT_EQ(ReadFileBytes(target), "new!content");
  EXPECT_EQ(ListNames(dir.path()), (Names{"wall.wal"}));
  EXPECT_FALSE(CommitReplacement(h));  // the handle is gone
}

TEST(PlatformFilesReplacement, NewFileGetsTheUsualMode) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before any assertion can leave the
  // test. A usual new file is 0666 less the umask: with 022 that is 0644.
  mode_t old = umask(022);
  int h = CreateReplacement(dir.path() + "\\fresh.wal");
  umask(old);
  ASSERT_NE(h, NO_HANDLE);
  WriteAt(h, 1, "x", 1);
  ASSERT_TRUE(CommitReplacement(h));
  struct stat st {};
  ASSERT_EQ(stat((dir / "fresh.wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(PlatformFilesReplacement, AbandonLeavesTheTargetUntouched) {
  TempDir dir;
  std::string target = dir.Write("wall.wal", "original bytes");
  int h = CreateReplacement(target);
  ASSERT_NE(h, NO_HANDLE);
  WriteAt(h, 1, "something else", 14);
  AbandonReplacement(h);
  EXPECT_EQ(ReadFileBytes(target), "original bytes");
  EXPECT_EQ(ListNames(dir.path()), (Names{"wall.wal"}));
  // Closing an unfinished replacement abandons it as well.
  h = CreateReplacement(target);
  ASSERT_NE(h, NO_HANDLE);
  // Close on a replacement must drop the hidden file rather than put it in place, so an early exit
  // cannot publish half-written content.
  Close(h);
  EXPECT_EQ(ListNames(dir.path()), (Names{"wall.wal"}));
}

TEST(PlatformFilesReplacement, FailedCommitLeavesNoTemporaryFile) {
  {  // the target's folder disappears before the commit
    TempDir dir;
    dir.MakeDir("gone");
    int h = CreateReplacement(dir / "gone/wall.wal");
    ASSERT_NE(h, NO_HANDLE);
    WriteAt(h, 1, "data", 4);
    std::string command = "rm -rf '" + (dir / "gone") + "'";
    // The hidden file lives in the target's folder and is deleted along with it, so the commit has
    // nothing to move. It must not recreate the folder either.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(CommitReplacement(h));
    EXPECT_TRUE(ListNames(dir.path()).empty());
  }
  {  // the target turned into a folder
    TempDir dir;
    int h = CreateReplacement(dir / "wall.wal");
    ASSERT_NE(h, NO_HANDLE);
    // Writing below "wall.wal" makes that name a folder, and a file cannot be renamed over a
    // folder. The failed commit has to clear its own hidden file and leave the folder's content
    // alone.
    dir.Write("wall.wal/inside", "keep");
    WriteAt(h, 1, "data", 4);
    EXPECT_FALSE(CommitReplacement(h));
    EXPECT_EQ(ListNames(dir.path()), (Names{"wall.wal"}));
    EXPECT_EQ(ReadFileBytes(dir / "wall.wal/inside"), "keep");
  }
}

// Renaming over a file asks for write permission on the folder, not on the file, so the target's
// mode has to be looked at explicitly. It is checked both when the replacement is created and
// again at the commit.
TEST(PlatformFilesReplacement, ReadOnlyTargetIsNotReplaced) {
  TempDir dir;
  std::string target = dir.Write("locked.wal", "keep me");
  chmod(target.c_str(), 0444);
  EXPECT_EQ(CreateReplacement(target), NO_HANDLE);
  // Made read-only while the new content was being written.
  std::string other = dir.Write("other.wal", "keep too");
  int h = CreateReplacement(other);
  ASSERT_NE(h, NO_HANDLE);
  WriteAt(h, 1, "new", 3);
  chmod(other.c_str(), 0444);
  EXPECT_FALSE(CommitReplacement(h));
  EXPECT_EQ(ReadFileBytes(target), "keep me");
  EXPECT_EQ(ReadFileBytes(other), "keep too");
  EXPECT_EQ(ListNames(dir.path()), (Names{"locked.wal", "other.wal"}));
}

TEST(PlatformFilesReplacement, ShortWriteFailsTheCommit) {
  // A file-size limit makes the write fall short, as a full disk would.
  TempDir dir;
  std::string target = dir.Write("big.wal", "old");
  int h = CreateReplacement(target);
  ASSERT_NE(h, NO_HANDLE);
  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns into a
  // failed write that WriteAt can report.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  size_t written = WriteAt(h, 1, "0123456789", 10);
  // The limit and the signal handler are restored before the checks, since both affect the whole
  // process. The commit must then fail because the earlier write stored 4 of 10 bytes, even though
  // there is room again.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(written, 4u);
  EXPECT_FALSE(CommitReplacement(h));
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(ListNames(dir.path()), (Names{"big.wal"}));
}

TEST(PlatformFilesMisc, RemoveFileAndFolderIdentity) {
  TempDir dir;
  std::string file = dir.Write("x.wal", "x");
  RemoveFile(dir.path() + "\\x.wal");
  EXPECT_FALSE(PathExists(file));
  RemoveFile(file);  // a missing file is no problem
  dir.MakeDir("real");
  ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
  uint64_t dev1 = 0, ino1 = 0, dev2 = 0, ino2 = 0;
  // Device and inode number together identify a folder, and a link is followed to what it points
  // at, so both spellings give the same pair. A plain file has such numbers too but is refused.
  ASSERT_TRUE(FolderIdentity(dir / "real", dev1, ino1));
  ASSERT_TRUE(FolderIdentity(dir / "link", dev2, ino2));
  EXPECT_EQ(dev1, dev2);
  EXPECT_EQ(ino1, ino2);
  dir.Write("plain", "x");
  EXPECT_FALSE(FolderIdentity(dir / "plain", dev1, ino1));
  EXPECT_FALSE(FolderIdentity(dir / "missing", dev1, ino1));
}

TEST(PlatformFilesReplacement, UnwritableFolderGivesNoHandle) {
  // Run as an unprivileged user: root ignores folder permissions.
  TempDir dir;
  std::string folder = dir.MakeDir("locked");
  chmod(folder.c_str(), 0755);
  std::string target = dir.Write("locked/wall.wal", "old");
  // The attempt runs in a separate process, so that only the child gives up its rights. User 65534
  // does not own the 0755 folder and may not create files in it. Error output is merged in, so a
  // failure to launch also breaks the comparison below.
  std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                        std::string(KALTEX_CONSOLE_PROBE) + "' 'temp:" + target + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  EXPECT_EQ(out, "TEMP-FAILED\n");
  EXPECT_EQ(ListNames(folder), (Names{"wall.wal"}));
  EXPECT_EQ(ReadFileBytes(target), "old");
}
