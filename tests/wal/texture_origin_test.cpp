// The note a texture keeps of what it was made from: read back as written,
// never taken from a note of another layout, and kept by the texture's
// writer through the rename into place.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "support/harness.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

// The fields hold values that differ from one another, some using all 64 bits and one negative, so
// that a swapped, shortened or unsigned field shows when read back. The sidecar is marked present
// because its fingerprint is otherwise left out of comparisons.
TextureOrigin Sample() {
  TextureOrigin origin;
  origin.image = FileIdentity{0x1122334455667788ull, 0x99aabbccddeeff00ull, 1234567, -5, 1700000000123456789};
  origin.palette = 0xfedcba9876543210ull;
  origin.search = ColorSearch::Reduced;
  origin.alphaThreshold = 256;
  origin.shrink = 4;
  origin.hasSidecar = true;
  origin.sidecar = 0x0123456789abcdefull;
  return origin;
}

TEST(TextureOriginNote, ReadsBackEveryFieldAsWritten) {
  const TextureOrigin written = Sample();
  TextureOrigin read;
  ASSERT_TRUE(DecodeTextureOrigin(EncodeTextureOrigin(written), read));
  EXPECT_EQ(read.image, written.image);
  EXPECT_EQ(read.palette, written.palette);
  EXPECT_EQ(read.search, written.search);
  EXPECT_EQ(read.alphaThreshold, written.alphaThreshold);
  EXPECT_EQ(read.shrink, written.shrink);
  EXPECT_TRUE(read.hasSidecar);
  EXPECT_EQ(read.sidecar, written.sidecar);
  EXPECT_TRUE(read == written);
}

// Bytes are spoiled by position, so these offsets must move with the layout: four leading bytes,
// six 8-byte fields, then the search byte at 52. Counted from the end, the sidecar flag stands
// just before the 8-byte fingerprint.
TEST(TextureOriginNote, ANoteOfAnotherLayoutIsNotRead) {
  const std::string good = EncodeTextureOrigin(Sample());
  std::string otherVersion = good;
  otherVersion[3] = '2';
  std::string badSearch = good;
  badSearch[4 + 6 * 8] = 2;
  std::string badFlag = good;
  badFlag[good.size() - 9] = 2;
  for (const std::string& note :
       {std::string(), good.substr(0, good.size() - 1), good + "x", otherVersion, badSearch,
        badFlag, std::string(good.size(), '\0')}) {
    TextureOrigin read = Sample();
    // Differs from the palette in the notes, so a decoder that filled in fields before refusing
    // the note would be caught.
    read.palette = 7;
    EXPECT_FALSE(DecodeTextureOrigin(note, read)) << note.size();
    EXPECT_EQ(read.palette, 7u);  // left as it was
  }
}

TEST(TextureOriginNote, TheSidecarsFingerprintCountsOnlyWithASidecar) {
  TextureOrigin a = Sample();
  TextureOrigin b = Sample();
  b.sidecar ^= 1;
  EXPECT_FALSE(a == b);
  // The two fingerprints still differ by one bit here; clearing both flags is what makes the
  // origins equal.
  a.hasSidecar = b.hasSidecar = false;
  EXPECT_TRUE(a == b);
  b.hasSidecar = true;
  EXPECT_FALSE(a == b);
  // The unary plus turns each lambda into a plain function pointer. Without it each would have its
  // own type, and the list could not be deduced.
  for (auto change : {+[](TextureOrigin& o) { o.image.changed += 1; },
                      +[](TextureOrigin& o) { o.image.inode += 1; },
                      +[](TextureOrigin& o) { o.palette += 1; },
                      +[](TextureOrigin& o) { o.search = ColorSearch::Exact; },
                      +[](TextureOrigin& o) { o.alphaThreshold = 0; },
                      +[](TextureOrigin& o) { o.shrink = 1; }}) {
    TextureOrigin changed = Sample();
    change(changed);
    EXPECT_FALSE(changed == Sample());
  }
}

TEST(TextureOriginNote, TheWriterKeepsItWithTheTexture) {
  TempDir dir;
  // The note is kept in an extended attribute, which some file systems do not support; the test is
  // then skipped rather than failed.
  if (!support::FileNotesWork(dir.path())) GTEST_SKIP() << "extended attributes not kept here";
  const std::string folder = dir.MakeDir("textures/e1");
  WalPlan plan;
  ASSERT_TRUE(PlanWalTexture(16, 16, folder + "/wall.wal", folder, FolderListings(), plan).ok());
  plan.origin = EncodeTextureOrigin(Sample());
  // The levels must have the size the plan expects, 256 + 64 + 16 + 4 = 340 bytes; their content
  // plays no part in this test.
  WalWrite write(plan, ByteBuffer(WalLevelBytes(16, 16, 0) + WalLevelBytes(16, 16, 1) +
                                  WalLevelBytes(16, 16, 2) + WalLevelBytes(16, 16, 3)));
  ASSERT_TRUE(write.Finish().ok());
  TextureOrigin read;
  ASSERT_TRUE(ReadTextureOrigin(folder + "/wall.wal", read));
  EXPECT_TRUE(read == Sample());
  EXPECT_TRUE(support::HasTextureOrigin(folder + "/wall.wal"));
  // Without one, none.
  plan.origin.clear();
  // The plan is reused with another path and an empty note, so the second texture differs from the
  // first in no other input.
  plan.path = folder + "/other.wal";
  WalWrite plain(plan, ByteBuffer(WalLevelBytes(16, 16, 0) + WalLevelBytes(16, 16, 1) +
                                  WalLevelBytes(16, 16, 2) + WalLevelBytes(16, 16, 3)));
  ASSERT_TRUE(plain.Finish().ok());
  EXPECT_FALSE(ReadTextureOrigin(folder + "/other.wal", read));
}

TEST(TextureOriginNote, APalettesFingerprintFollowsItsColours) {
  const Palette grey = support::MakePalette(support::GreyColors());
  Palette changed = grey;
  changed.colors[200] ^= 1;
  // The second palette is built anew, which shows that the fingerprint depends on the colours and
  // not on the object; one flipped bit in one colour must then change it.
  EXPECT_EQ(PaletteFingerprint(grey), PaletteFingerprint(support::MakePalette(support::GreyColors())));
  EXPECT_NE(PaletteFingerprint(grey), PaletteFingerprint(changed));
}

}  // namespace
