// File layer on real temporary folders: listing, entry kinds, order, reading,
// safe replacement, folder identity, making folders and modification times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/console_state.h"
#include "platform/platform.h"
#include "platform/temp_registry.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

using Names = std::vector<std::string>;

// The order of the entries is kept, so comparing the result with a literal list checks sorting as
// well as names.
Names NamesOf(const std::vector<FolderEntry>& entries) {
  Names names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  return names;
}

// plain.png, ro.png (0444), .hidden.png, fifo, dangling (link), sub/, .hsub/,
// linkdir -> sub
struct MixedFolder {
  TempDir dir;
  MixedFolder() {
    dir.Write("plain.png", "p");
    dir.Write("ro.png", "r");
    chmod((dir / "ro.png").c_str(), 0444);
    dir.Write(".hidden.png", "h");
    mkfifo((dir / "fifo").c_str(), 0644);
    // The target of this link is never created, so it leads nowhere. A fatal assertion cannot be
    // used in a constructor, so a failure here is recorded and the set-up goes on.
    EXPECT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    dir.MakeDir("sub");
    dir.MakeDir(".hsub");
    EXPECT_EQ(symlink("sub", (dir / "linkdir").c_str()), 0);
  }
};

}  // namespace

TEST(PlatformFilesListing, EntriesCarryKindReadOnlyAndHidden) {
  MixedFolder f;
  struct Expected {
    const char* name;
    EntryKind kind;
    bool readOnly;
    bool hidden;
  };
  // The rows stand in the order of the listing, because the loop below pairs them by index. The
  // dot sorts before the letters, and ".hidden.png" comes before ".hsub" because 'i' is less than
  // 's'. A link takes the kind of what it leads to, so "linkdir" is a folder, while the dangling
  // one is listed as Other.
  const Expected expected[] = {
      {".hidden.png", EntryKind::File, false, true}, {".hsub", EntryKind::Folder, false, true},
      {"dangling", EntryKind::Other, false, false},  {"fifo", EntryKind::Other, false, false},
      {"linkdir", EntryKind::Folder, false, false},  {"plain.png", EntryKind::File, false, false},
      {"ro.png", EntryKind::File, true, false},      {"sub", EntryKind::Folder, false, false},
  };
  std::vector<FolderEntry> entries = FolderListing(f.dir.path()).entries();
  // This must stop the test on a mismatch: the loop runs to entries.size() and would read past the
  // end of expected if the listing held an extra entry.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].kind, expected[i].kind) << entries[i].name;
    EXPECT_EQ(entries[i].readOnly, expected[i].readOnly) << entries[i].name;
    EXPECT_EQ(entries[i].hidden, expected[i].hidden) << entries[i].name;
    // The same answer for the one entry, asked by its path.
    FolderEntry alone = InspectEntry(f.dir / entries[i].name);
    EXPECT_EQ(alone.kind, expected[i].kind) << entries[i].name;
    EXPECT_EQ(alone.hidden, expected[i].hidden) << entries[i].name;
  }
  // A folder never counts as read-only, whatever its mode.
  chmod((f.dir / "sub").c_str(), 0555);
  EXPECT_FALSE(InspectEntry(f.dir / "sub").readOnly);
  // A name with nothing behind it is reported through the kind, so a caller can ask about a path
  // without checking first that it exists.
  EXPECT_EQ(InspectEntry(f.dir / "missing.png").kind, EntryKind::Missing);
  EXPECT_TRUE(IsFile(f.dir / ".hidden.png"));
  EXPECT_FALSE(IsFile(f.dir / "fifo"));
  EXPECT_FALSE(IsFile(f.dir / "sub"));
}

TEST(PlatformFilesListing, SortedByLowerCaseThenRawBytesWithoutDotEntries) {
  TempDir dir;
  for (const char* name : {"b", "B", "a", "C", "_x", "Ab", "aB"}) dir.Write(name, "x");
  // "Ab" and "aB" both fold to "ab", so their raw bytes decide, and 'A' (0x41) goes before 'a'
  // (0x61); "B" precedes "b" for the same reason. "_" (0x5f) comes first only because folding is
  // to lower case: against upper-case letters it would sort last.
  EXPECT_EQ(NamesOf(FolderListing(dir.path()).entries()), (Names{"_x", "a", "Ab", "aB", "B", "b", "C"}));
  EXPECT_TRUE(FolderListing(dir / "missing-folder").entries().empty());
  // The entries are empty for a missing folder too, so listed() is what tells a folder that could
  // not be read from one with nothing in it.
  EXPECT_FALSE(FolderListing(dir / "missing-folder").listed());
  // Both names exist on disk, yet asking for one by path gives the same answer as the listing,
  // which leaves them out.
  EXPECT_EQ(InspectEntry(dir / ".").kind, EntryKind::Missing);
  EXPECT_EQ(InspectEntry(dir / "..").kind, EntryKind::Missing);
}

TEST(PlatformFilesListing, NamesAreTakenLetterForLetter) {
  TempDir dir;
  dir.Write("w*.dat", "x");
  dir.Write("a\\b.png", "x");  // one file whose name holds a backslash
  dir.Write("caf\xc3\xa9.png", "x");
  EXPECT_TRUE(IsFile(dir / "w*.dat"));
  EXPECT_FALSE(IsFile(dir / "x*.dat"));
  // Taken as a pattern, "*.dat" would match "w*.dat"; it is only a name here, and no file bears
  // it.
  EXPECT_FALSE(IsFile(dir / "*.dat"));
  EXPECT_TRUE(IsFile(dir / "a\\b.png"));
  // A backslash is an ordinary character in a name, so this path means "b.png" inside a folder
  // "a", which does not exist.
  EXPECT_FALSE(IsFile(dir / "a/b.png"));
  EXPECT_EQ(NamesOf(FolderListing(dir.path()).entries()), (Names{"a\\b.png", "caf\xc3\xa9.png", "w*.dat"}));
}

TEST(PlatformFilesReading, WholeFilesAndPositionedReads) {
  TempDir dir;
  std::string path = dir.Write("data.bin", "hello world");
  InputFile file;
  ASSERT_TRUE(file.Open(path).ok());
  EXPECT_EQ(file.Length(), 11);
  char buffer[16] = {};
  // Offsets count from zero: in "hello world" the 'w' is at 6, so three bytes from there are
  // "wor".
  EXPECT_EQ(file.ReadAt(6, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "wor");
  // Of the 16 bytes asked for, only 11 - 9 = 2 are left. A short count marks the end of the file
  // and is not an error, and a read starting exactly at the length gives 0.
  EXPECT_EQ(file.ReadAt(9, buffer, 16), 2u);  // short at the end of the file
  EXPECT_EQ(file.ReadAt(11, buffer, 4), 0u);

  ByteBuffer bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes, 100).ok());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello world");
  // The limit is the largest size accepted: 11 bytes pass under 100 and are refused under 10. The
  // buffer still holds the text of the read before, so the next check shows that a refused read
  // empties it.
  EXPECT_EQ(ReadWholeFile(path, bytes, 10).message, path + ": unable to read! (too large: 11 bytes)");
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadWholeFile(dir / "missing", bytes, 100).message,
            (dir / "missing") + ": unable to read! (not found)");
}

TEST(PlatformFilesReading, OnlyRegularFilesOpen) {
  TempDir dir;
  mkfifo((dir / "fifo").c_str(), 0644);
  dir.MakeDir("folder");
  InputFile file;
  // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here.
  EXPECT_EQ(file.Open(dir / "fifo").reason, Reason::NotRegular);  // must not hang
  EXPECT_EQ(file.Open(dir / "folder").reason, Reason::Folder);
  EXPECT_EQ(file.Open(dir / "missing").reason, Reason::NotFound);
  EXPECT_FALSE(file.IsOpen());
  // A closed file answers -1, which keeps it apart from an open file of length 0.
  EXPECT_EQ(file.Length(), -1);
  ByteBuffer bytes;
  EXPECT_EQ(ReadWholeFile(dir / "fifo", bytes, 100).message,
            (dir / "fifo") + ": unable to read! (not a regular file)");
}

TEST(PlatformFilesReading, NoFreeDescriptorIsNoHandle) {
  TempDir dir;
  std::string path = dir.Write("f", "x");
  InputFile file;
  Status result;
  {
    // The descriptors are held only for this block. The result is carried out of it and judged
    // once they are free again, when the same InputFile must open normally.
    NoFreeDescriptors none;
    ASSERT_TRUE(none.active());
    result = file.Open(path);
  }
  EXPECT_EQ(result.reason, Reason::NoHandle);
  EXPECT_TRUE(file.Open(path).ok());
}

TEST(PlatformFilesReplacement, CommitReplacesTheTarget) {
  TempDir dir;
  std::string target = dir.Write("wall.wal", "old");
  {
    // What is written goes to a temporary file beside the target, and the target keeps its old
    // bytes until Commit. The same folder means the same file system, which rename needs.
    Replacement file(target);
    ASSERT_TRUE(file.IsOpen());
    Names during = ListNames(dir.path());
    ASSERT_EQ(during.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of
    // the temporary name is left open.
    EXPECT_EQ(during[0].rfind(".wall.wal.", 0), 0u) << during[0];  // hidden, in the same folder
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_TRUE(file.Write("new ", 4));
    EXPECT_TRUE(file.Write("content", 7));
    EXPECT_TRUE(file.Commit().ok());
    EXPECT_FALSE(file.Commit().ok());  // only once
  }
  // Checked after the destructor has run, which must not remove or undo a file already committed.
  EXPECT_EQ(ReadFileBytes(target), "new content");
  EXPECT_EQ(ListNames(dir.path()), (Names{"wall.wal"}));
}

TEST(PlatformFilesReplacement, NewFileGetsTheUsualMode) {
  TempDir dir;
  mode_t old = umask(022);
  {
    Replacement file(dir / "fresh.wal");
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test. The mode expected below is 0666 & ~022 = 0644, not the 0600 that
    // mkstemp gives a temporary file.
    umask(old);
    ASSERT_TRUE(file.IsOpen());
    file.Write("x", 1);
    ASSERT_TRUE(file.Commit().ok());
  }
  struct stat st {};
  ASSERT_EQ(stat((dir / "fresh.wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(PlatformFilesReplacement, AbandonLeavesTheTargetUntouched) {
  TempDir dir;
  std::string target = dir.Write("wall.wal", "original bytes");
  {
    Replacement file(target);
    ASSERT_TRUE(file.IsOpen());
    file.Write("something else", 14);
  }  // gone without a commit
  // The destructor alone has to drop the temporary file here, since Commit was not called.
  EXPECT_EQ(ReadFileBytes(target), "original bytes");
  EXPECT_EQ(ListNames(dir.path()), (Names{"wall.wal"}));
}

TEST(PlatformFilesReplacement, FailedCommitLeavesNoTemporaryFile) {
  {  // the target's folder disappears before the commit
    TempDir dir;
    dir.MakeDir("gone");
    Replacement file(dir / "gone/wall.wal");
    ASSERT_TRUE(file.IsOpen());
    file.Write("data", 4);
    std::string command = "rm -rf '" + (dir / "gone") + "'";
    // This removes the temporary file along with the target's folder, so Commit has nothing left
    // to rename and must fail without making the folder again.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(file.Commit().ok());
    EXPECT_TRUE(ListNames(dir.path()).empty());
  }
  {  // the target turned into a folder
    TempDir dir;
    Replacement file(dir / "wall.wal");
    ASSERT_TRUE(file.IsOpen());
    // The target did not exist when the Replacement was opened; a folder now takes its name.
    // Commit must report that and remove its temporary file, leaving the folder and its content
    // alone.
    dir.Write("wall.wal/inside", "keep");
    file.Write("data", 4);
    EXPECT_EQ(file.Commit().message, (dir / "wall.wal") + ": unable to write! (a folder)");
    EXPECT_EQ(ListNames(dir.path()), (Names{"wall.wal"}));
    EXPECT_EQ(ReadFileBytes(dir / "wall.wal/inside"), "keep");
  }
}

TEST(PlatformFilesReplacement, ReadOnlyTargetIsNotReplaced) {
  TempDir dir;
  std::string target = dir.Write("locked.wal", "keep me");
  chmod(target.c_str(), 0444);
  // Renaming over a file needs write permission on the folder, not on the file, so the system
  // itself would let a read-only target be replaced. The refusal has to come from a check of the
  // target, and Commit reports the reason found at opening.
  Replacement refused(target);
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(refused.Commit().message, target + ": unable to write! (not writable)");
  // Made read-only while the new content was being written.
  std::string other = dir.Write("other.wal", "keep too");
  {
    Replacement file(other);
    ASSERT_TRUE(file.IsOpen());
    file.Write("new", 3);
    chmod(other.c_str(), 0444);
    // The target was writable at opening, so this result shows that it is looked at again at
    // commit.
    EXPECT_EQ(file.Commit().reason, Reason::NotWritable);
  }
  EXPECT_EQ(ReadFileBytes(target), "keep me");
  EXPECT_EQ(ReadFileBytes(other), "keep too");
  // The object named refused is still alive here, so the list also shows that it has no temporary
  // file waiting for its destructor.
  EXPECT_EQ(ListNames(dir.path()), (Names{"locked.wal", "other.wal"}));
}

TEST(PlatformFilesReplacement, ShortWriteFailsTheCommit) {
  // A file-size limit makes the write fall short, as a full disk would.
  TempDir dir;
  std::string target = dir.Write("big.wal", "old");
  {
    Replacement file(target);
    ASSERT_TRUE(file.IsOpen());
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
    // with EFBIG instead and the code under test can report it.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges. Ten
    // bytes are written against a limit of four.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = file.Write("0123456789", 10);
    // The limit holds for every file the process writes, so it is lifted before the checks, which
    // may print.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    // The limit is gone by now, so these four bytes would fit; the earlier failure alone makes
    // this call fail. Commit then still names the first error, EFBIG.
    EXPECT_FALSE(file.Write("more", 4));  // stays failed
    EXPECT_EQ(file.Commit().message, target + ": unable to write! (" + strerror(EFBIG) + ")");
  }
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(ListNames(dir.path()), (Names{"big.wal"}));
}

// Two files put in place as one: both, or when either cannot be, neither,
// and no temporary file stays.
TEST(PlatformFilesReplacement, PairsArePutInPlaceTogetherOrNotAtAll) {
  const struct {
    const char* name;
    bool firstIsFolder, secondIsFolder, secondReadOnly;
    Reason reason;
  } cases[] = {
      {"both fine", false, false, false, Reason::Ok},
      {"first target became a folder", true, false, false, Reason::Folder},
      {"second target became a folder", false, true, false, Reason::Folder},
      {"second made read-only", false, false, true, Reason::NotWritable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string first = dir.Write("wall.png", "old picture");
    const std::string second = dir.Write("wall.wal", "old texture");
    Status status;
    {
      Replacement picture(first), texture(second);
      ASSERT_TRUE(picture.IsOpen() && texture.IsOpen());
      picture.Write("new picture", 11);
      texture.Write("new texture", 11);
      if (c.secondReadOnly) chmod(second.c_str(), 0444);
      // Both replacements are already open when a target is turned into a folder, so opening
      // cannot catch it and the pair commit must. The old file is removed first because a folder
      // cannot be made at a name in use.
      for (const auto& turned : {std::make_pair(c.firstIsFolder, first), std::make_pair(c.secondIsFolder, second)}) {
        if (!turned.first) continue;
        std::remove(turned.second.c_str());
        // Write takes a name relative to the folder, so the folder's path and the slash after it
        // are cut off, leaving for example "wall.png/inside".
        dir.Write(turned.second.substr(dir.path().size() + 1) + "/inside", "keep");
      }
      status = Replacement::CommitBoth(picture, texture);
    }
    // Judged after both destructors have run, so the list of names below also covers their
    // clean-up.
    EXPECT_EQ(status.reason, c.reason) << status.message;
    const bool written = c.reason == Reason::Ok;
    // A target turned into a folder has no bytes to compare. The other one is still checked: when
    // only the second target is at fault, the first must hold "old picture" although it could have
    // been replaced on its own.
    if (!c.firstIsFolder) {
      EXPECT_EQ(ReadFileBytes(first), written ? "new picture" : "old picture");
    }
    if (!c.secondIsFolder) {
      EXPECT_EQ(ReadFileBytes(second), written ? "new texture" : "old texture");
    }
    EXPECT_EQ(ListNames(dir.path()), (Names{"wall.png", "wall.wal"}));
  }
}

// A terminating signal while a pair is being put in place (before either
// rename, or between the two) ends the program with both in place.
TEST(PlatformFilesReplacement, ASignalDuringAPairFinishesIt) {
  // The value is the number of renames the child has done itself before the signal arrives.
  for (int renamedBefore : {0, 1}) {
    SCOPED_TRACE(renamedBefore);
    TempDir dir;
    const std::string targets[2] = {dir.Write("wall.png", "old"), dir.Write("wall.wal", "old")};
    // The temporary files are made by hand because the test drives the rename registry directly,
    // without a Replacement.
    const std::string temps[2] = {dir.Write(".wall.png.new", "new"), dir.Write(".wall.wal.new", "new")};
    // The handler ends the process, so it has to run in a child. The child leaves through _exit,
    // which skips the exit handlers and buffered output copied from the test runner, and uses a
    // separate code for each step that can go wrong.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallSignalHandlers();
      int slot = -1;
      if (RegisterRenamePair(temps[0].c_str(), targets[0].c_str(), temps[1].c_str(),
                             targets[1].c_str(), slot) != PairRegistration::Registered) {
        _exit(3);
      }
      // With the first rename done, its temporary name no longer exists when the handler runs; the
      // handler must still carry out the second rename.
      if (renamedBefore == 1 && rename(temps[0].c_str(), targets[0].c_str()) != 0) _exit(4);
      raise(SIGTERM);
      _exit(5);  // not reached: the handler ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The handler ends the program with an exit status, here 128 + 15 = 143, so the parent sees a
    // normal exit and not a death by signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(ReadFileBytes(targets[0]), "new");
    EXPECT_EQ(ReadFileBytes(targets[1]), "new");
    EXPECT_EQ(ListNames(dir.path()), (Names{"wall.png", "wall.wal"}));
  }
}

TEST(PlatformFilesReplacement, UnwritableFolderGivesNoFile) {
  // Run as an unprivileged user: root ignores folder permissions.  The
  // folder is not writable by anyone, its owner too.
  TempDir dir;
  std::string folder = dir.MakeDir("locked");
  std::string target = dir.Write("locked/wall.wal", "old");
  // Making the temporary file needs write permission on the folder, which is gone now. The attempt
  // therefore fails at opening, before anything is written.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  RunRequest request;
  request.program = KALTEX_CONSOLE_PROBE;
  request.args = {"temp:" + target};
  request.unprivileged = true;
  EXPECT_EQ(RunProcess(request).out, "TEMP-FAILED\n");
  EXPECT_EQ(ListNames(folder), (Names{"wall.wal"}));
  EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST(PlatformFilesMisc, FolderIdentityFollowsLinks) {
  TempDir dir;
  dir.MakeDir("real");
  ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
  uint64_t dev1 = 0, ino1 = 0, dev2 = 0, ino2 = 0;
  ASSERT_TRUE(FolderIdentity(dir / "real", dev1, ino1));
  ASSERT_TRUE(FolderIdentity(dir / "link", dev2, ino2));
  EXPECT_EQ(dev1, dev2);
  EXPECT_EQ(ino1, ino2);
  dir.Write("plain", "x");
  // The path exists but is not a folder, so it has no folder identity, just like a missing one.
  EXPECT_FALSE(FolderIdentity(dir / "plain", dev1, ino1));
  EXPECT_FALSE(FolderIdentity(dir / "missing", dev1, ino1));
}

// Folders made down to the last one; what stands in the way is named.
TEST(PlatformFilesMisc, MakeFoldersMakesEveryMissingFolder) {
  const std::string tooLong(300, 'n');  // a component the system refuses
  std::string deep;
  // This gives 6000 characters, beyond the 4096 Linux allows for a path, although each component
  // is short. The name of 300 characters breaks the other limit, 255 for one component; both are
  // reported with the same text.
  for (int i = 0; i < 3000; ++i) deep += "d/";
  struct Case {
    std::string path;
    Reason reason;
    const char* detail;  // "" when the folders are made
  };
  const Case cases[] = {
      {"a/b/c", Reason::Ok, ""},           {"a/b/c/", Reason::Ok, ""},      {"made", Reason::Ok, ""},
      {"made/deeper", Reason::Ok, ""},     {"link/inside", Reason::Ok, ""},  // through a link to a folder
      {"file", Reason::WriteFailed, "Not a directory"},
      {"file/below", Reason::WriteFailed, "Not a directory"},
      {"made/file/x", Reason::WriteFailed, "Not a directory"},
      {"nowhere", Reason::DanglingLink, ""},
      {"nowhere/below", Reason::DanglingLink, ""},
      {"new/newer/" + tooLong + "/x", Reason::WriteFailed, "File name too long"},
      {deep, Reason::WriteFailed, "File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    // Each case gets a fresh folder, since folders made by one would change what the next finds
    // missing.
    TempDir dir;
    dir.MakeDir("made");
    dir.Write("file", "x");
    dir.Write("made/file", "x");
    dir.MakeDir("real");
    ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir / "nowhere").c_str()), 0);
    const std::vector<std::string> before = ListNames(dir.path());
    const Status status = MakeFolders(dir / c.path);
    EXPECT_EQ(status.reason, c.reason) << status.detail;
    if (c.reason == Reason::Ok) {
      // FolderIdentity succeeds only for a folder, so it serves as proof that the whole path was
      // made.
      uint64_t device = 0, inode = 0;
      EXPECT_TRUE(FolderIdentity(dir / c.path, device, inode));
    } else {
      EXPECT_EQ(status.detail, c.detail);
      // What could not be had leaves nothing made on the way.
      EXPECT_EQ(ListNames(dir.path()), before);
      // The list above shows only the top level, so "made" is looked into separately for the case
      // that fails below it.
      EXPECT_EQ(ListNames(dir / "made"), (std::vector<std::string>{"file"}));
    }
  }
}

// Modification times to the nanosecond, links followed.
TEST(PlatformFilesMisc, StampOfGivesKindAndModificationTime) {
  TempDir dir;
  dir.Write("file", "x");
  dir.MakeDir("folder");
  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  // The first entry is the access time and the second the modification time. They differ, so a
  // mix-up of the two would show.
  struct timespec times[2] = {{1000, 123456789}, {2000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "file").c_str(), times, 0), 0);
  const FileStamp file = StampOf(dir / "file");
  EXPECT_EQ(file.kind, EntryKind::File);
  // Seconds and nanoseconds are joined into one count: 2000 s and 987654321 ns give 2000987654321.
  // The product does not fit in 32 bits, hence the int64_t.
  EXPECT_EQ(file.modified, int64_t{2000} * 1000000000 + 987654321);
  const FileStamp link = StampOf(dir / "link");
  EXPECT_EQ(link.kind, EntryKind::File);
  EXPECT_EQ(link.modified, file.modified);
  EXPECT_EQ(StampOf(dir / "folder").kind, EntryKind::Folder);
  // Links are followed here, so a dangling one counts as missing, whereas a folder listing shows
  // it as Other.
  EXPECT_EQ(StampOf(dir / "dangling").kind, EntryKind::Missing);
  EXPECT_EQ(StampOf(dir / "missing").kind, EntryKind::Missing);
}

// A file's identity is what it was when it was opened, and it tells apart
// a file replaced at its name, one written in place and one only touched.
TEST(PlatformFilesMisc, IdentityTellsEveryKindOfChange) {
  TempDir dir;
  const std::string path = dir.Write("file", "abc");
  ByteBuffer bytes;
  FileIdentity read;
  ASSERT_TRUE(ReadWholeFile(path, bytes, 100, &read).ok());
  // The identity taken while reading equals the one asked for by path, so a caller can later
  // compare the two to learn whether what it read is still current.
  EXPECT_EQ(read, StampOf(path).identity);
  EXPECT_EQ(read.size, 3);
  EXPECT_EQ(StampOf(dir / "file").identity, read);  // nothing changed, nothing differs
  // Each change leaves the size at 3 bytes, so the size alone would catch none of them. The
  // changes build on one another, which is why the loop takes a new identity before each.
  const std::function<void()> changes[] = {
      [&] { dir.Write("file", "abd"); },                                  // written in place
      [&] {  // replaced by another file of the same bytes
        dir.Write("other", "abc");
        rename((dir / "other").c_str(), path.c_str());
      },
      [&] {
        struct timespec times[2] = {{1000, 0}, {1000, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);  // only its time
      },
      [&] { chmod(path.c_str(), 0600); },  // only its status
  };
  for (const auto& change : changes) {
    const FileIdentity before = StampOf(path).identity;
    change();
    EXPECT_NE(StampOf(path).identity, before);
  }
}

// Notes travel with a file through a rename and are no files of their own;
// the replacement's note is the new file's.
TEST(PlatformFilesMisc, NotesAreKeptWithTheFile) {
  TempDir dir;
  if (!support::FileNotesWork(dir.path())) GTEST_SKIP() << "extended attributes not kept here";
  const std::string path = dir.Write("file", "x");
  std::string value = "left";
  // The string starts out filled to show that a failed read empties it and does not leave an old
  // value behind.
  EXPECT_FALSE(ReadFileNote(path, "kaltex.test", value));
  EXPECT_EQ(value, "");
  // The length is given because the value holds a zero byte; built from the bare literal, the
  // string would end after "a".
  ASSERT_TRUE(WriteFileNote(path, "kaltex.test", std::string("a\0b", 3)));
  ASSERT_EQ(rename(path.c_str(), (dir / "moved").c_str()), 0);
  ASSERT_TRUE(ReadFileNote(dir / "moved", "kaltex.test", value));
  EXPECT_EQ(value, std::string("a\0b", 3));
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"moved"});
  EXPECT_FALSE(WriteFileNote(dir / "missing", "kaltex.test", "x"));

  // The file being replaced still carries the note written above, so reading "new" at the end
  // shows that the replacement's note took its place.
  Replacement replacement(dir / "moved");
  ASSERT_TRUE(replacement.SetNote("kaltex.test", "new"));
  replacement.Write("y", 1);
  ASSERT_TRUE(replacement.Commit().ok());
  ASSERT_TRUE(ReadFileNote(dir / "moved", "kaltex.test", value));
  EXPECT_EQ(value, "new");
}
