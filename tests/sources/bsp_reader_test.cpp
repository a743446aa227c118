// The map reader and the texture list, on maps written by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sources/sources.h"
#include "support/bsp_test_maps.h"
#include "support/harness.h"

using namespace kaltex;

using namespace bsp_test;

namespace {

// Reads the map and lists its textures; fails the test when the map does not
// load.
BspTextures TexturesOf(const std::string& bytes) {
  BspFile bsp;
  EXPECT_TRUE(ReadBsp(bsp, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).ok());
  return ListBspTextures(bsp);
}

std::vector<std::string> ListOf(const std::string& bytes) { return TexturesOf(bytes).names; }

}  // namespace

TEST(BspReader, DistinctNamesInFirstOccurrenceOrderCaseSensitive) {
  std::vector<std::string> list = ListOf(
      MapOf({"metal/plate2", "floor", "metal/plate2", "Floor", "floor", "e1u1/c_met7_2", "Floor"}));
  EXPECT_EQ(list, (std::vector<std::string>{"metal/plate2", "floor", "Floor", "e1u1/c_met7_2"}));
}

TEST(BspReader, NameFieldRules) {
  struct Case {
    std::string field;
    std::string name;
  } cases[] = {
      {std::string(32, '\0'), ""},                        // all NUL
      {"    ", ""},                                        // only spaces
      {"  pad me  ", "pad me"},                            // trimmed both ends
      {std::string("ab\0cd", 5), "ab"},                    // up to the first NUL
      {std::string(31, 'x') + "Y", std::string(31, 'x')},  // 32nd byte ignored
      {std::string(30, 'q') + "\0Z", std::string(30, 'q')},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = ListOf(MapOf({c.field}));
    ASSERT_EQ(list.size(), 1u) << c.name;
    EXPECT_EQ(list[0], c.name);
  }
}

TEST(BspReader, LoadFillsTheRecordAfresh) {
  TempDir dir;
  std::string bytes = MapOf({"a", "b"});
  std::string path = dir.Write("m.bsp", bytes);
  BspFile bsp;
  bsp.magic = 7;  // a used record is emptied first
  ASSERT_TRUE(LoadBsp(bsp, path).ok());
  EXPECT_EQ(bsp.magic, 0x50534249u);
  EXPECT_EQ(bsp.version, 38);
  ASSERT_EQ(bsp.lumps.size(), 19u);
  EXPECT_EQ(std::string(bsp.lumps[0].data.begin(), bsp.lumps[0].data.end()),
            "{\n\"classname\" \"worldspawn\"\n}\n");
  EXPECT_EQ(bsp.lumps[5].length, 152);
  EXPECT_EQ(bsp.lumps[5].data.size(), 152u);
  EXPECT_TRUE(bsp.lumps[6].data.empty());
  ASSERT_TRUE(LoadBsp(bsp, path).ok());  // a second load into the same record
  EXPECT_EQ(bsp.lumps.size(), 19u);
  EXPECT_EQ(bsp.lumps[5].data.size(), 152u);
  // The same bytes read from memory give the same record.
  BspFile fromMemory;
  ASSERT_TRUE(ReadBsp(fromMemory, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).ok());
  for (int k = 0; k < 19; ++k) EXPECT_EQ(fromMemory.lumps[k].data, bsp.lumps[k].data) << k;
}

// Every map that does not load says why, in words.
TEST(BspReader, FailuresSayWhy) {
  TempDir dir;
  std::string negativeOffset = MapOf({"a"});
  SetLump(negativeOffset, 7, 0xFFFFFFF0u, 4);
  std::string negativeLength = MapOf({"a"});
  SetLump(negativeLength, 5, 160, 0x80000000u);
  struct Case {
    const char* name;
    std::string bytes;
    Reason reason;
    std::string why;
  } cases[] = {
      {"empty.bsp", "", Reason::Damaged, "damaged: empty file"},
      {"magic.bsp", Map(Records({"a"})).replace(0, 4, "IBSQ"), Reason::NotMap, "not a Quake II map"},
      {"short.bsp", "IB", Reason::NotMap, "not a Quake II map"},
      {"quake1.bsp", std::string("\x1d\0\0\0", 4) + std::string(200, '\0'), Reason::NotMap,
       "not a Quake II map"},
      {"v39.bsp", Map(Records({"a"}), 39), Reason::NotMap, "not a Quake II map: version 39"},
      {"v-38.bsp", Map(Records({"a"}), static_cast<uint32_t>(-38)), Reason::NotMap,
       "not a Quake II map: version -38"},
      {"noversion.bsp", "IBSP", Reason::NotMap, "not a Quake II map: version 0"},
      {"negoffset.bsp", negativeOffset, Reason::Damaged, "damaged: lump 7 out of bounds"},
      {"neglength.bsp", negativeLength, Reason::Damaged, "damaged: texture list out of bounds"},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write(c.name, c.bytes);
    BspFile bsp;
    Status status = LoadBsp(bsp, path);
    EXPECT_EQ(status.reason, c.reason) << c.name;
    EXPECT_EQ(status.message, "Couldn't load " + path + " (" + c.why + ")");
  }
  BspFile bsp;
  EXPECT_EQ(LoadBsp(bsp, "").reason, Reason::NotFound);
  EXPECT_EQ(LoadBsp(bsp, dir / "missing.bsp").message,
            "Couldn't load " + (dir / "missing.bsp") + " (not found)");
  dir.MakeDir("folder.bsp");
  EXPECT_EQ(LoadBsp(bsp, dir / "folder.bsp").message,
            "Couldn't load " + (dir / "folder.bsp") + " (a folder)");
}

TEST(BspReader, TruncatedFileReadsMissingBytesAsZero) {
  std::string full = MapOf({"first", "second_name", "third"});
  size_t texinfo = full.size() - 3 * kRecordSize;
  // Cut inside the second record's name, after "secon".
  std::string cut = full.substr(0, texinfo + kRecordSize + kNameOffset + 5);
  std::vector<std::string> list = ListOf(cut);
  EXPECT_EQ(list, (std::vector<std::string>{"first", "secon", ""}));
}

TEST(BspReader, DirectoryCutShortLeavesRemainingLumpsEmpty) {
  TempDir dir;
  std::string bytes = Header();
  SetLump(bytes, 0, 8, 20);
  SetLump(bytes, 1, 8, 20);
  SetLump(bytes, 5, 8, 760);
  bytes.resize(8 + 8 * 3 + 4);  // three entries and half of the fourth
  std::string path = dir.Write("m.bsp", bytes);
  BspFile bsp;
  ASSERT_TRUE(LoadBsp(bsp, path).ok());
  EXPECT_EQ(bsp.lumps[0].length, 20);
  EXPECT_EQ(bsp.lumps[1].length, 20);
  for (int k = 3; k < 19; ++k) EXPECT_EQ(bsp.lumps[k].length, 0) << k;
  EXPECT_TRUE(ListBspTextures(bsp).names.empty());
}

TEST(BspReader, TrailingPartialRecordIgnored) {
  std::string texinfo = Records({"one", "two"}) + Record("three").substr(0, 60);
  EXPECT_EQ(ListOf(Map(texinfo)), (std::vector<std::string>{"one", "two"}));
}

TEST(BspReader, EmptyTexinfoLumpListsNothing) {
  BspTextures textures = TexturesOf(Map(""));
  EXPECT_TRUE(textures.names.empty());
  EXPECT_TRUE(textures.unsafeNames.empty());
}

// A directory that claims far more than the file holds must cost no more than
// the file: the lump data stays within the file and the zero records beyond
// it make one empty name.
TEST(BspReader, HugeClaimedLumpInTinyFile) {
  TempDir dir;
  std::string bytes = MapOf({"alpha", "beta"});
  size_t texinfoOffset = bytes.size() - 2 * kRecordSize;
  SetLump(bytes, 5, static_cast<uint32_t>(texinfoOffset), 0x7FFFFFFFu);
  SetLump(bytes, 9, 0x7FFFFF00u, 0x7FFFFFFFu);  // wholly past the end
  for (int k : {1, 2, 3, 4, 6, 7, 8}) SetLump(bytes, k, 0, 0x7FFFFFFFu);
  bytes.resize(1024, '\0');
  std::string path = dir.Write("huge.bsp", bytes);

  BspFile bsp;
  ASSERT_TRUE(LoadBsp(bsp, path).ok());
  EXPECT_EQ(bsp.lumps[5].length, 0x7FFFFFFF);
  EXPECT_EQ(bsp.lumps[5].data.size(), 1024 - texinfoOffset);
  EXPECT_TRUE(bsp.lumps[9].data.empty());
  for (const BspLump& lump : bsp.lumps) EXPECT_LE(lump.data.size(), 1024u);
  EXPECT_EQ(ListBspTextures(bsp).names, (std::vector<std::string>{"alpha", "beta", ""}));
}

TEST(BspReader, UnsafeNamesAreNotListed) {
  std::vector<std::string> unsafe = {"/etc/passwd", "\\windows\\x", "C:evil", "a:b",
                                     "../up",       "a/../../b",   "a\\..\\b", "..",
                                     "x/..",        "..\\x"};
  std::vector<std::string> safe = {"a..b", "..a", "b..", "a/..b/c", "e1u1/floor1_3", "x/.../y"};
  std::vector<std::string> names;
  for (size_t i = 0; i < unsafe.size() || i < safe.size(); ++i) {
    if (i < unsafe.size()) names.push_back(unsafe[i]);
    if (i < safe.size()) names.push_back(safe[i]);
  }
  BspTextures textures = TexturesOf(MapOf(names));
  EXPECT_EQ(textures.names, safe);
  EXPECT_EQ(textures.unsafeNames, unsafe);
}

// 100 000 records, every name distinct and each given twice: the list must
// be built in linear time (a quadratic search would not finish here).
TEST(BspReader, ManyRecordsKeepOrder) {
  std::vector<std::string> names;
  const int count = 100000;
  for (int i = 0; i < count; ++i) names.push_back("t" + std::to_string(i));
  for (int i = 0; i < count; i += 1000) names.push_back("t" + std::to_string(i));
  std::vector<std::string> list = ListOf(MapOf(names));
  ASSERT_EQ(list.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; i += 9973) EXPECT_EQ(list[i], "t" + std::to_string(i));
}

// Spellings of one path are one texture.
TEST(BspReader, SpellingsOfOnePathAreOneName) {
  EXPECT_EQ(ListOf(MapOf({"e1u1/wall", "e1u1//wall", "./e1u1/wall", "e1u1/./wall", "e1u1\\wall",
                          "e1u1/wall/", "./x", "e1u1/floor"})),
            (std::vector<std::string>{"e1u1/wall", "x", "e1u1/floor"}));
}

TEST(MapTextureImage, ListNamesTheMapSpelling) {
  // The list keeps each distinct spelling once, "\" turned into "/".
  BspFile bsp;
  bsp.lumps.resize(BSP_LUMP_COUNT);
  std::string names[] = {"e1u1\\floor", "e1u1/floor", "E1U1/floor"};
  for (const std::string& name : names) {
    std::vector<uint8_t> record(BSP_TEXINFO_SIZE, 0);
    std::copy(name.begin(), name.end(), record.begin() + 40);
    bsp.lumps[BSP_TEXINFO_LUMP].data.insert(bsp.lumps[BSP_TEXINFO_LUMP].data.end(), record.begin(),
                                            record.end());
  }
  bsp.lumps[BSP_TEXINFO_LUMP].length = static_cast<int32_t>(3 * BSP_TEXINFO_SIZE);
  BspTextures textures = ListBspTextures(bsp);
  EXPECT_EQ(textures.names, (std::vector<std::string>{"e1u1/floor", "E1U1/floor"}));
}
