// The zip archives of later engines (.pk3, .pkz), written by libzip and
// read back; archives that are not one, or lie about their files, refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archives/archives.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

std::string Read(const std::string& path, Status& status, uint64_t most = 1 << 20) {
  ByteBuffer bytes;
  status = ReadFileOrStored(path, bytes, most);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ZipArchive, FilesFoundWithoutRegardToCaseAndUnpacked) {
  TempDir dir;
  const std::string big(100000, 'w');
  support::WriteZip(dir / "pak1.pk3", {{"pics/colormap.pcx", "palette"}, {"textures/E1U1/Wall.wal", big}, {"maps/", ""}});
  support::WriteZip(dir / "stored.pkz", {{"a.wal", "plain"}}, true);
  Archive archive;
  ASSERT_TRUE(LoadArchive(dir / "pak1.pk3", archive).ok());
  ASSERT_EQ(archive.entries.size(), 2u);  // the folder is no file
  EXPECT_EQ(archive.kind, Archive::Kind::Zip);
  EXPECT_NE(archive.Find("textures/e1u1/wall.WAL"), nullptr);
  Status status;
  EXPECT_EQ(Read(dir / "pak1.pk3/TEXTURES/e1u1/wall.wal", status), big);
  EXPECT_TRUE(status.ok()) << status.message;
  EXPECT_EQ(Read(dir / "stored.pkz/a.wal", status), "plain");
  EXPECT_TRUE(FileOrStoredExists(dir / "pak1.pk3/pics/colormap.pcx"));
  EXPECT_FALSE(FileOrStoredExists(dir / "pak1.pk3/pics/other.pcx"));
  // Larger than the reader takes: refused from the stated size.
  Read(dir / "pak1.pk3/textures/e1u1/wall.wal", status, 1000);
  EXPECT_EQ(status.reason, Reason::TooLarge);
}

// Archives that are not one, name files outside themselves, or unpack to
// more or other bytes than they state: refused, and nothing beyond the
// stated size is held.
TEST(ZipArchive, AnArchiveThatIsNotOneOrLiesIsRefused) {
  TempDir dir;
  dir.Write("text.pk3", "This is not an archive, only some words.\n");
  support::WriteZip(dir / "parent.pk3", {{"../evil.wal", "x"}});
  support::WriteZip(dir / "absolute.pk3", {{"/etc/evil.wal", "x"}});
  // A file stored as it is, whose stated size is then made smaller than
  // what it holds (in the local and the central header): a bomb in small.
  support::WriteZip(dir / "lying.pk3", {{"a.wal", std::string(5000, 'z')}}, true);
  std::string lying = ReadFileBytes(dir / "lying.pk3");
  for (size_t at = 0; at + 4 <= lying.size(); ++at) {
    if (lying.compare(at, 4, "PK\x03\x04") == 0) support::PutLe32(lying, at + 22, 10);
    if (lying.compare(at, 4, "PK\x01\x02") == 0) support::PutLe32(lying, at + 24, 10);
  }
  dir.Write("lying.pk3", lying);
  const struct {
    const char* file;
    Reason reason;
    const char* detail;
  } archives[] = {
      {"text.pk3", Reason::NotArchive, ""},
      {"parent.pk3", Reason::Damaged, "entry 1 named outside the archive"},
      {"absolute.pk3", Reason::Damaged, "entry 1 named outside the archive"},
      {"none.pk3", Reason::NotFound, ""},
  };
  for (const auto& c : archives) {
    SCOPED_TRACE(c.file);
    Archive archive;
    const Status loaded = LoadArchive(dir / c.file, archive);
    EXPECT_EQ(loaded.reason, c.reason) << loaded.message;
    if (*c.detail) {
      EXPECT_EQ(loaded.detail, c.detail);
    }
    EXPECT_TRUE(archive.entries.empty());
  }
  Status status;
  const std::string got = Read(dir / "lying.pk3/a.wal", status);
  EXPECT_EQ(status.reason, Reason::Damaged) << status.message;
  EXPECT_EQ(got, "");
}

}  // namespace
