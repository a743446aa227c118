// The game's .pak archives: the directory read as id's tools write it, and
// every archive that is not one refused before anything in it is used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archives/archives.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

// Passes the string's bytes with their explicit size, so zero bytes within the header, the
// directory or the names do not end the input early.
Status Read(const std::string& bytes, Archive& archive) {
  return ReadArchiveDirectory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), archive);
}

TEST(PakDirectory, EntriesInTheirOrderFoundWithoutRegardToCase) {
  const std::string pak = support::Pak(
      {{"pics/colormap.pcx", "palette"}, {"textures/e1u1/Floor1_3.wal", "wal"}, {"maps\\base1.bsp", ""}});
  Archive archive;
  ASSERT_TRUE(Read(pak, archive).ok());
  // Ends the test on a wrong count, since the lines below index entries 1 and 2.
  ASSERT_EQ(archive.entries.size(), 3u);
  EXPECT_EQ(archive.entries[1].name, "textures/e1u1/Floor1_3.wal");
  // Offsets count from the start of the archive: the 12-byte header, then the 7 bytes of "palette"
  // stored before this file.
  EXPECT_EQ(archive.entries[1].offset, 12u + 7u);
  EXPECT_EQ(archive.entries[1].size, 3u);
  EXPECT_EQ(archive.entries[2].name, "maps/base1.bsp");  // "\" separates folders
  const ArchiveEntry* found = archive.Find("TEXTURES/E1U1/floor1_3.WAL");
  ASSERT_NE(found, nullptr);
  // The entry's offset and size must cut exactly the stored bytes out of the whole archive.
  EXPECT_EQ(pak.substr(size_t(found->offset), size_t(found->size)), "wal");
  // A name without its extension is no match; only letter case is forgiven.
  EXPECT_EQ(archive.Find("textures/e1u1/floor1_3"), nullptr);
  // An archive of no files is an archive.
  ASSERT_TRUE(Read(support::Pak({}), archive).ok());
  // The same Archive held three entries from the read above, so a read must replace the old list,
  // not add to it.
  EXPECT_TRUE(archive.entries.empty());
}

// Hostile archives: refused with what is wrong, from the directory alone.
TEST(PakDirectory, AnArchiveThatIsNotOneIsRefused) {
  const std::string good = support::Pak({{"a.wal", "abcd"}, {"b.wal", "efgh"}});
  // Each call changes one 32-bit field in a fresh copy, so the damage of one case does not reach
  // the next.
  const auto with = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    support::PutLe32(bytes, at, value);
    return bytes;
  };
  // The directory follows the 12-byte header and the two 4-byte files, at 20. Each of its 64-byte
  // entries has the name in 56 bytes, then the offset at 56 and the size at 60; the archive is 20
  // + 128 = 148 bytes long.
  const size_t directory = 12 + 8;
  std::string unended = good;
  // Fills the whole name field, leaving no zero byte to end it.
  for (size_t i = 0; i < 56; ++i) unended[directory + i] = 'x';
  std::string parent = good;
  // Replaces as many bytes as it writes, so the offset and size behind the name stay in place.
  parent.replace(directory, 8, "../a.wal");
  std::string absolute = good;
  absolute.replace(directory, 6, "/a.wal");
  std::string empty = good;
  empty[directory] = '\0';
  // Header field 4 is the directory's offset and field 8 its length. A length of 100 ends at 120,
  // inside the 148 bytes, so only the check for whole 64-byte entries can refuse it; 6,400,000
  // already fails the bounds check.
  const struct {
    const char* name;
    std::string bytes;
    Reason reason;
    const char* detail;
  } cases[] = {
      {"cut short in the header", good.substr(0, 8), Reason::NotArchive, ""},
      {"another kind of file", "PK\x03\x04" + good.substr(4), Reason::NotArchive, ""},
      {"the directory cut off", good.substr(0, good.size() - 1), Reason::Damaged, "directory outside the file"},
      {"a directory far beyond the file", with(4, 0x7FFFFFF0u), Reason::Damaged, "directory outside the file"},
      {"100,000 entries claimed in a small file", with(8, 100000 * 64), Reason::Damaged,
       "directory outside the file"},
      {"a directory of a broken length", with(8, 100), Reason::Damaged, "directory of a broken length"},
      {"an entry outside the file", with(directory + 56 + 64, 0xFFFFFF00u), Reason::Damaged,
       "entry 2 outside the file"},
      {"an entry too long for the file", with(directory + 60, 0xFFFFFFFFu), Reason::Damaged,
       "entry 1 outside the file"},
      {"a name with no end", unended, Reason::Damaged, "entry 1's name has no end"},
      {"a name with ..", parent, Reason::Damaged, "entry 1 named outside the archive"},
      {"an absolute name", absolute, Reason::Damaged, "entry 1 named outside the archive"},
      {"an empty name", empty, Reason::Damaged, "entry 1 named outside the archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Archive archive;
    const Status read = Read(c.bytes, archive);
    EXPECT_EQ(read.reason, c.reason);
    EXPECT_EQ(read.detail, c.detail);
  }
}

// From a file: the message names it; a path into it is split where the
// archive is.
TEST(PakFile, LoadedFromAFileAndReachedThroughAPath) {
  TempDir dir;
  dir.Write("baseq2/pak0.pak", support::Pak({{"pics/colormap.pcx", "x"}}));
  // The whole archive is 12 + 1 + 64 = 77 bytes. Cut to 30 it keeps its header, so it counts as a
  // damaged archive, not as another kind of file.
  dir.Write("baseq2/bad.pak", support::Pak({{"a", "x"}}).substr(0, 30));
  Archive archive;
  ASSERT_TRUE(LoadArchive(dir / "baseq2/pak0.pak", archive).ok());
  EXPECT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(LoadArchive(dir / "baseq2/bad.pak", archive).message,
            "Couldn't load " + dir / "baseq2/bad.pak" + " (damaged: directory outside the file)");
  EXPECT_EQ(LoadArchive(dir / "none.pak", archive).message,
            "Couldn't load " + dir / "none.pak" + " (not found)");
  std::string place, inside;
  ASSERT_TRUE(SplitArchivePath(dir / "baseq2/pak0.pak/textures/e1u1/", place, inside));
  EXPECT_EQ(place, dir / "baseq2/pak0.pak");
  // The slash at the end of the path is dropped.
  EXPECT_EQ(inside, "textures/e1u1");
  ASSERT_TRUE(SplitArchivePath(dir / "baseq2/pak0.pak", place, inside));
  EXPECT_EQ(inside, "");
  EXPECT_FALSE(SplitArchivePath(dir / "baseq2/pak1.pak/pics/x.pcx", place, inside));  // no such file
  // A folder that exists is still no archive.
  EXPECT_FALSE(SplitArchivePath(dir / "baseq2", place, inside));
}

}  // namespace
