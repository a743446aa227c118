// Surface properties from .wal_json sidecars through the real program: what a
// sidecar's members set in the header, the sidecars that are refused, the
// sidecars that -EXport writes, and sidecars in a build that converts only
// what changed.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// ---------------------------------------------------------------------------
// What a sidecar sets
// ---------------------------------------------------------------------------

constexpr int kSide = 16;

std::string Le32(uint32_t value) {
  std::string bytes;
  support::PutLe32(bytes, 0, value);
  return bytes;
}

std::string NameField(const std::string& text) {
  std::string field = text;
  field.resize(32, '\0');
  return field;
}

// A 16 x 16 .wal with the given names, surface properties and level 0 (top
// row first); the smaller levels are filled with index 7.
std::string WalBytes(const std::string& name, const std::string& next, uint32_t flags,
                     uint32_t contents, uint32_t value, const std::string& level0) {
  std::string wal = NameField(name) + Le32(kSide) + Le32(kSide);
  uint32_t offset = 100;
  for (int level = 0; level < 4; ++level) {
    wal += Le32(offset);
    offset += uint32_t((kSide >> level) * (kSide >> level));
  }
  wal += NameField(next) + Le32(flags) + Le32(contents) + Le32(value) + level0;
  wal.append(64 + 16 + 4, '\x07');
  return wal;
}

// The surface properties an earlier conversion left in lava's texture.
constexpr uint32_t kKeptFlags = 0x30, kKeptContents = 0x20, kKeptValue = 77;

// Two frames of an animation, textures/e1/+0lava and +1lava, whose first
// frame has an old texture with kept properties.
struct LavaFolder {
  TempDir dir;
  LavaFolder() {
    dir.Write("pal.act", support::GreyAct());
    dir.Write("textures/e1/+0lava.tga", support::SolidTga(200, 60, 0));
    dir.Write("textures/e1/+1lava.tga", support::SolidTga(220, 80, 0));
    dir.Write("textures/e1/+0lava.wal",
              WalBytes("e1/+0lava", "e1/+1lava", kKeptFlags, kKeptContents, kKeptValue,
                       std::string(kSide * kSide, '\x01')));
  }
  RunResult Convert() {
    return RunKaltexSplit({"-PALette", "pal.act", "-Folder", "textures/e1", "-Replace"},
                          dir.path());
  }
};

struct SidecarFields {
  const char* name;
  const char* json;
  uint32_t flags;
  uint32_t contents;
  uint32_t value;
  const char* next;
};

class SidecarFieldsTest : public ::testing::TestWithParam<SidecarFields> {};

TEST_P(SidecarFieldsTest, SetsTheFieldsItGivesOverKeptValuesAndTheFrameChain) {
  const SidecarFields& c = GetParam();
  LavaFolder f;
  f.dir.Write("textures/e1/+0lava.wal_json", c.json);
  const RunResult run = f.Convert();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const support::WalFile wal = support::ReadWal(f.dir / "textures/e1/+0lava.wal");
  ASSERT_EQ(wal.bytes.size(), support::WalSize(kSide, kSide));
  EXPECT_EQ(wal.name, "e1/+0lava");
  EXPECT_EQ(wal.width, unsigned(kSide));  // "width" and "height" are not ours to set
  EXPECT_EQ(wal.height, unsigned(kSide));
  EXPECT_EQ(support::Hex(wal.flags), support::Hex(c.flags));
  EXPECT_EQ(support::Hex(wal.contents), support::Hex(c.contents));
  EXPECT_EQ(wal.value, c.value);
  EXPECT_EQ(wal.next, c.next);
  if (std::string(c.next) != "e1/+1lava") {
    EXPECT_EQ(run.out.find("Next frame: e1/+1lava"), std::string::npos) << run.out;
  }
  if (*c.next) {
    EXPECT_NE(run.out.find(std::string("Next frame: ") + c.next + "\n"), std::string::npos);
  }
  // The second frame has no sidecar: the frame chain alone, nothing kept.
  const support::WalFile second = support::ReadWal(f.dir / "textures/e1/+1lava.wal");
  EXPECT_EQ(second.next, "e1/+0lava");
  EXPECT_EQ(second.flags + second.contents + second.value, 0u);
}

const SidecarFields kSidecarFields[] = {
    {"EmptyKeepsEverything", "{}", kKeptFlags, kKeptContents, kKeptValue, "e1/+1lava"},
    {"Numbers", R"({"flags": 8, "contents": 8, "value": 500})", 8, 8, 500, "e1/+1lava"},
    {"OnlyTheValue", R"({"value": 1000})", kKeptFlags, kKeptContents, 1000, "e1/+1lava"},
    {"NamesInAnyCase", R"({"flags": "warp", "contents": "Lava"})", 0x8, 0x8, kKeptValue,
     "e1/+1lava"},
    {"ArraysOfNamesAndNumbers",
     R"({"flags": ["LIGHT", "nodraw", 2], "contents": ["SOLID", "current_90", "Detail", 64]})",
     0x83, 0x1 | 0x80000 | 0x8000000 | 64, kKeptValue, "e1/+1lava"},
    {"EmptyArraysClear", R"({"flags": [], "contents": []})", 0, 0, kKeptValue, "e1/+1lava"},
    {"ZeroClears", R"({"flags": 0, "contents": 0, "value": 0})", 0, 0, 0, "e1/+1lava"},
    {"AnimationOverTheFrameChain", R"({"animation": "e1/+0lava"})", kKeptFlags, kKeptContents,
     kKeptValue, "e1/+0lava"},
    {"EmptyAnimationEndsTheChain", R"({"animation": ""})", kKeptFlags, kKeptContents, kKeptValue,
     ""},
    // 31 bytes, the most the field holds.
    {"LongestAnimation", R"({"animation": "e1/aaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", kKeptFlags,
     kKeptContents, kKeptValue, "e1/aaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    {"NegativeValue", R"({"value": -2147483648})", kKeptFlags, kKeptContents, 0x80000000u,
     "e1/+1lava"},
    {"LargestNumbers", R"({"flags": -1, "contents": -1, "value": 4294967295})",
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, "e1/+1lava"},
    {"OtherMembersIgnored",
     R"({"width": 16, "height": 16, "color": "255 0 0", "Value": "x", "value": 5})", kKeptFlags,
     kKeptContents, 5, "e1/+1lava"},
    {"WhatAnExportWrites",
     "{\n  \"flags\": 9,\n  \"contents\": 8,\n  \"value\": 300,\n  \"animation\": "
     "\"e1/+1lava\"\n}\n",
     9, 8, 300, "e1/+1lava"},
};

INSTANTIATE_TEST_SUITE_P(Sidecars, SidecarFieldsTest, ::testing::ValuesIn(kSidecarFields),
                         [](const ::testing::TestParamInfo<SidecarFields>& info) {
                           return std::string(info.param.name);
                         });

// An animation name with control characters is written as the sidecar gives
// it, and the "Next frame" line shows those characters instead of sending
// them to the terminal.
TEST(SidecarFieldsShown, ControlCharactersOfAnAnimationAreShownNotSent) {
  LavaFolder f;
  f.dir.Write("textures/e1/+0lava.wal_json",
              R"({"animation": "e1/\u001b]0;t\u0007\u001b[2J\u007f\u0085x"})");
  const RunResult run = f.Convert();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(support::ReadWal(f.dir / "textures/e1/+0lava.wal").next,
            "e1/\x1b]0;t\a\x1b[2J\x7f\xc2\x85x");
  EXPECT_NE(run.out.find("Next frame: e1/\\u001b]0;t\\u0007\\u001b[2J\\u007f\\u0085x\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\a'), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// Sidecars that are refused
// ---------------------------------------------------------------------------

struct BadSidecar {
  const char* name;
  const char* json;
  const char* why;
};

class BadSidecarTest : public ::testing::TestWithParam<BadSidecar> {};

TEST_P(BadSidecarTest, LeavesTheOldTextureAsItWasAndFails) {
  const BadSidecar& c = GetParam();
  LavaFolder f;
  f.dir.Write("textures/e1/+0lava.wal_json", c.json);
  const std::string before = ReadFileBytes(f.dir / "textures/e1/+0lava.wal");
  const RunResult run = f.Convert();
  EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
  EXPECT_EQ(run.err, std::string("textures/e1/+0lava.wal_json: invalid .wal_json! (") + c.why +
                         ")\n");
  EXPECT_EQ(run.out.find("Writing textures/e1/+0lava.wal"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(f.dir / "textures/e1/+0lava.wal"), before);
  // The run goes on: the other frame is converted.
  EXPECT_NE(run.out.find("Writing textures/e1/+1lava.wal...\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Converted 1 file(s) in "), std::string::npos) << run.out;
  EXPECT_EQ(ListNames(f.dir / "textures/e1").size(), 5u);  // no temporary file left
}

const BadSidecar kBadSidecars[] = {
    {"CutShort", R"({"flags": 8)", "not JSON: line 1, column 12: unexpected end of input; "
                                    "expected '}'"},
    {"NotJsonAtAll", "flags = 8\n", "not JSON: line 1, column 2: invalid literal"},
    // A comma before "}" is the map compiler's dialect; two are not.
    {"TwoClosingCommas", "{\n  \"value\": 1,,\n}",
     "not JSON: line 2, column 14: unexpected ','; expected string literal"},
    {"ACommaAlone", "[,]", "not JSON: line 1, column 2: unexpected ','; expected '[', '{', or a literal"},
    {"Empty", "", "not JSON: line 1, column 1: unexpected end of input; expected '[', '{', or a "
                  "literal"},
    {"NotAnObject", "[8]", "not a JSON object"},
    {"FlagsTrue", R"({"flags": true})", "\"flags\" is not a number, a flag name or an array of them"},
    {"ContentsFraction", R"({"contents": 1.5})",
     "\"contents\" is not a number, a flag name or an array of them"},
    {"NestedArray", R"({"flags": [["LIGHT"]]})",
     "\"flags\" is not a number, a flag name or an array of them"},
    {"ValueText", R"({"value": "300"})", "\"value\" is not an integer"},
    {"ValueFraction", R"({"value": 2.5})", "\"value\" is not an integer"},
    {"AnimationNumber", R"({"animation": 1})", "\"animation\" is not a text"},
    {"UnknownName", R"({"flags": "GLOW"})", "unknown flag name \"GLOW\" in \"flags\""},
    {"UnknownNameInArray", R"({"contents": ["WATER", "SURF_WATER"]})",
     "unknown flag name \"SURF_WATER\" in \"contents\""},
    {"ContentNameAsFlag", R"({"flags": "water"})", "unknown flag name \"water\" in \"flags\""},
    // 32 bytes.
    {"AnimationTooLong", R"({"animation": "e1/aaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
     "\"animation\" longer than 31 bytes"},
    {"ValueTooLarge", R"({"value": 4294967296})", "\"value\" out of range: 4294967296"},
    {"FlagTooNegative", R"({"flags": -2147483649})", "\"flags\" out of range: -2147483649"},
    // A whole number written with a fraction or exponent is out of range, not
    // "not an integer", when it is too large.
    {"ValueHugeWholeNumber", R"({"value": 1.2e29})", "\"value\" out of range: 1.2e+29"},
    {"FlagsHugeWholeNumber", R"({"flags": 5e9})", "\"flags\" out of range: 5000000000.0"},
    // A name is the sidecar's text, not the terminal's: escape sequences and
    // other control characters in it are shown, not sent.
    {"UnknownNameWithControlCharacters", R"({"flags": "\u001b]0;title\u0007\u001b[2J\u009b1m"})",
     "unknown flag name \"\\u001b]0;title\\u0007\\u001b[2J\\u009b1m\" in \"flags\""},
};

INSTANTIATE_TEST_SUITE_P(Sidecars, BadSidecarTest, ::testing::ValuesIn(kBadSidecars),
                         [](const ::testing::TestParamInfo<BadSidecar>& info) {
                           return std::string(info.param.name);
                         });

// A sidecar that cannot be read is no sidecar to pass over: the texture is
// not written either.
TEST(BadSidecar, OneThatCannotBeReadLeavesTheOldTexture) {
  LavaFolder f;
  f.dir.MakeDir("textures/e1/+0lava.wal_json");
  const std::string before = ReadFileBytes(f.dir / "textures/e1/+0lava.wal");
  const RunResult run = f.Convert();
  EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
  EXPECT_EQ(run.err, "textures/e1/+0lava.wal_json: unable to read! (a folder)\n");
  EXPECT_EQ(ReadFileBytes(f.dir / "textures/e1/+0lava.wal"), before);
}

// ---------------------------------------------------------------------------
// Sidecars written by -EXport, and the way back
// ---------------------------------------------------------------------------

// Level 0 of the fence: index 255 (transparent) in a diagonal band, the
// other texels spread over indices 0 to 254.
std::string FenceLevel0() {
  std::string level(kSide * kSide, '\0');
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      level[size_t(y * kSide + x)] = char((x + y) % 5 == 0 ? 255 : (y * kSide + x) * 29 % 255);
    }
  }
  return level;
}

constexpr uint32_t kFenceFlags = 0x10 | 0x1, kFenceContents = 0x2 | 0x8000000, kFenceValue = 150;

std::string FenceWal(const std::string& next) {
  return WalBytes("e1u1/fence", next, kFenceFlags, kFenceContents, kFenceValue, FenceLevel0());
}

// What the export writes beside fence.png.
// What the export writes for the fence: the flags by the names the map
// compiler reads, and the texture's size, which it takes from the sidecar.
std::string FenceSidecar(const std::string& next) {
  std::string text =
      "{\n  \"flags\": [\"LIGHT\", \"TRANS33\"],\n  \"contents\": [\"WINDOW\", \"DETAIL\"],\n"
      "  \"value\": 150,\n";
  if (!next.empty()) text += "  \"animation\": \"" + next + "\",\n";
  return text + "  \"width\": 16,\n  \"height\": 16\n}\n";
}

RunResult Kaltex(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-PALette", "pal.act", "-SetAlpha", "128"};
  all.insert(all.end(), args.begin(), args.end());
  return RunKaltexSplit(all, dir.path());
}

TEST(SidecarExport, WritesCompleteSidecarsBesideThePngs) {
  for (const std::string next : {"e1u1/fence2", ""}) {
    SCOPED_TRACE(next.empty() ? "no animation" : "animation");
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    const std::string wal = dir.Write("textures/e1u1/fence.wal", FenceWal(next));
    std::filesystem::last_write_time(
        wal, std::filesystem::file_time_type::clock::now() - std::chrono::hours(30));
    const RunResult run = Kaltex(dir, {"-Folder", "textures/e1u1", "-EXport"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Exported 1 file(s) in "), std::string::npos) << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "textures/e1u1/fence.wal_json"), FenceSidecar(next));
    EXPECT_EQ(ListNames(dir / "textures/e1u1"),
              (std::vector<std::string>{"fence.png", "fence.wal", "fence.wal_json"}));
    // Both carry the texture's time: the pictures edited later are newer.
    const auto made = std::filesystem::last_write_time(wal);
    EXPECT_TRUE(std::filesystem::last_write_time(dir / "textures/e1u1/fence.png") == made);
    EXPECT_TRUE(std::filesystem::last_write_time(dir / "textures/e1u1/fence.wal_json") == made);
  }
}

// Out and back in, in place: the PNG and its sidecar alone (the .wal gone)
// convert back to the same header, indices and transparency.
TEST(SidecarExport, OutAndBackInKeepsIndicesTransparencyAndProperties) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  const std::string original = FenceWal("e1u1/fence2");
  const std::string wal = dir.Write("textures/e1u1/fence.wal", original);
  const RunResult out = Kaltex(dir, {"-Folder", "textures/e1u1", "-EXport"});
  ASSERT_EQ(out.exitCode, 0) << out.out << out.err;
  ASSERT_EQ(std::remove(wal.c_str()), 0);
  const RunResult back = Kaltex(dir, {"-Folder", "textures/e1u1"});
  ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(back.err, "");
  const std::string converted = ReadFileBytes(wal);
  ASSERT_EQ(converted.size(), original.size());
  EXPECT_EQ(support::Hex(support::ReadLe32(converted, 88)), support::Hex(kFenceFlags));
  EXPECT_EQ(converted.substr(0, 100), original.substr(0, 100));  // names, size, properties
  const std::string level0 = FenceLevel0();
  ASSERT_NE(level0.find('\xff'), std::string::npos);
  EXPECT_EQ(converted.substr(100, level0.size()), level0);
}

TEST(SidecarExport, NeverReplacesASidecarThatIsThere) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("textures/e1u1/fence.wal", FenceWal(""));
  const std::string mine = "{\"value\": 1}\n";
  dir.Write("textures/e1u1/fence.wal_json", mine);
  for (const char* extra : {"-Replace", "-SKip"}) {
    SCOPED_TRACE(extra);
    std::remove((dir / "textures/e1u1/fence.png").c_str());
    const RunResult run = Kaltex(dir, {"-Folder", "textures/e1u1", "-EXport", extra});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "textures/e1u1/fence.wal_json: already exists, not exported!\n");
    EXPECT_NE(run.out.find("Exported 1 file(s) in "), std::string::npos) << run.out;
    EXPECT_TRUE(PathExists(dir / "textures/e1u1/fence.png"));
    EXPECT_EQ(ReadFileBytes(dir / "textures/e1u1/fence.wal_json"), mine);
  }
}

// A PNG without its sidecar (an export cut short by an older version) is
// kept, and gets the sidecar that gives its texture's properties back.
TEST(SidecarExport, APngWithoutItsSidecarGetsIt) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("textures/e1u1/fence.wal", FenceWal("e1u1/fence2"));
  dir.Write("textures/e1u1/fence.png", "the user's own picture");
  const RunResult run = Kaltex(dir, {"-Folder", "textures/e1u1", "-EXport"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "textures/e1u1/fence.png"), "the user's own picture");
  EXPECT_EQ(ReadFileBytes(dir / "textures/e1u1/fence.wal_json"), FenceSidecar("e1u1/fence2"));
}

// Out of a game tree into an edit tree with -Output, and from there into a
// new game tree: the PNG and the sidecar beside it give the same header,
// indices and transparency; a sidecar in the output folder wins over it.
TEST(SidecarExport, OutAndBackInThroughOutputFolders) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  const std::string original = FenceWal("e1u1/fence2");
  dir.Write("baseq2/textures/e1u1/fence.wal", original);
  const RunResult out =
      Kaltex(dir, {"-Folder", "baseq2/textures", "-SubFolders", "-EXport", "-Output", "edit"});
  ASSERT_EQ(out.exitCode, 0) << out.out << out.err;
  EXPECT_EQ(ListNames(dir / "edit/e1u1"),
            (std::vector<std::string>{"fence.png", "fence.wal_json"}));
  EXPECT_EQ(ReadFileBytes(dir / "edit/e1u1/fence.wal_json"), FenceSidecar("e1u1/fence2"));

  const RunResult back =
      Kaltex(dir, {"-Folder", "edit", "-SubFolders", "-Output", "game/textures"});
  ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(back.err, "");
  const std::string converted = ReadFileBytes(dir / "game/textures/e1u1/fence.wal");
  ASSERT_EQ(converted.size(), original.size());
  EXPECT_EQ(converted.substr(0, 100), original.substr(0, 100));  // names, size, properties
  EXPECT_EQ(converted.substr(100, kSide * kSide), FenceLevel0());

  // A sidecar in the output folder is the one that applies: its value, the
  // flags and contents kept from the texture it replaces, and no next frame
  // (the sidecar beside the image is not read at all).
  dir.Write("game/textures/e1u1/fence.wal_json", R"({"value": 9})");
  const RunResult replaced =
      Kaltex(dir, {"-Folder", "edit", "-SubFolders", "-Output", "game/textures", "-Replace"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.out << replaced.err;
  const support::WalFile wal = support::ReadWal(dir / "game/textures/e1u1/fence.wal");
  EXPECT_EQ(wal.value, 9u);
  EXPECT_EQ(wal.flags, kFenceFlags);
  EXPECT_EQ(wal.contents, kFenceContents);
  EXPECT_EQ(wal.next, "");
  EXPECT_EQ(wal.name, "e1u1/fence");
}

// Names in a folder that a cut-short write could have left: hidden
// temporary files.
void ExpectNoTemporaryFile(const std::string& folder) {
  for (const std::string& name : ListNames(folder)) {
    EXPECT_NE(name[0], '.') << "temporary file left behind: " << name;
  }
}

// Every PNG in the folder has its sidecar beside it, whole.
void ExpectEveryPngWithItsSidecar(const std::string& folder, const std::string& next) {
  for (const std::string& name : ListNames(folder)) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    const std::string sidecar = folder + "/" + name.substr(0, name.size() - 4) + ".wal_json";
    ASSERT_TRUE(PathExists(sidecar)) << name << " without its sidecar";
    EXPECT_EQ(ReadFileBytes(sidecar), FenceSidecar(next)) << sidecar;
  }
}

// A disk that fills up during the export (no file left to make, or no room
// for the PNG) puts neither the PNG nor its sidecar in place; once there is
// room, the next export writes both, and converting back gives the texture's
// properties.
TEST(SidecarExport, AFullDiskLeavesNoPngWithoutItsSidecar) {
  struct Case {
    const char* what;
    uint64_t files;  // the root takes one
    uint64_t bytes;
  };
  for (const Case& c : {Case{"one file left", 2, 1 << 20}, Case{"one page of room", 16, 4096}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    const std::string original = FenceWal("e1u1/fence2");
    dir.Write("textures/e1u1/fence.wal", original);
    SmallFilesystem edit(dir / "edit", c.files, c.bytes);
    if (!edit.mounted()) GTEST_SKIP() << edit.error();
    const std::vector<std::string> args = {"-Folder", "textures", "-SubFolders", "-EXport",
                                           "-Output", "edit"};
    // The folder e1u1 takes the one file left, or the page.
    const RunResult full = Kaltex(dir, args);
    EXPECT_EQ(full.exitCode, 6) << full.out << full.err;
    EXPECT_FALSE(PathExists(dir / "edit/e1u1/fence.png"));
    EXPECT_FALSE(PathExists(dir / "edit/e1u1/fence.wal_json"));
    if (PathExists(dir / "edit/e1u1")) ExpectNoTemporaryFile(dir / "edit/e1u1");

    ASSERT_TRUE(edit.Grow(64, 1 << 20));
    const RunResult again = Kaltex(dir, args);
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(ListNames(dir / "edit/e1u1"),
              (std::vector<std::string>{"fence.png", "fence.wal_json"}));
    const RunResult back = Kaltex(dir, {"-Folder", "edit", "-SubFolders", "-Output", "game"});
    ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_EQ(ReadFileBytes(dir / "game/e1u1/fence.wal").substr(0, 100), original.substr(0, 100));
  }
}

// SIGTERM at moments that walk through an export: whatever it cuts short, a
// PNG is never left without its sidecar and nothing half-written stays; the
// next export completes what is missing.
TEST(SidecarExport, ASignalLeavesNoPngWithoutItsSidecar) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  const std::string next = "e1u1/fence2";
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    names.push_back(support::Numbered("f", i));
    dir.Write("textures/e1u1/" + names.back() + ".wal", FenceWal(next));
  }
  const std::string folder = dir / "textures/e1u1";
  int cut = 0;
  for (int run = 0; run < 40 && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (const std::string& name : names) {
      std::remove((folder + "/" + name + ".png").c_str());
      std::remove((folder + "/" + name + ".wal_json").c_str());
    }
    RunRequest request;
    request.args = {"-PALette", "pal.act", "-SetAlpha", "128", "-Folder", "textures/e1u1", "-EXport"};
    request.cwd = dir.path();
    request.signal = SIGTERM;
    request.signalWhen = "Writing ";
    request.signalCount = 1 + run % int(names.size());
    request.signalDelay = std::chrono::microseconds((run * 397) % 1500);
    const RunResult interrupted = RunProcess(request);
    EXPECT_TRUE(interrupted.exitCode == 143 || interrupted.exitCode == 0) << interrupted.out;
    if (interrupted.exitCode == 143) ++cut;
    ExpectNoTemporaryFile(folder);
    ExpectEveryPngWithItsSidecar(folder, next);

    const RunResult completed = Kaltex(dir, {"-Folder", "textures/e1u1", "-EXport"});
    EXPECT_EQ(completed.exitCode, 0) << completed.out << completed.err;
    for (const std::string& name : names) {
      EXPECT_TRUE(PathExists(folder + "/" + name + ".png")) << name;
    }
    ExpectEveryPngWithItsSidecar(folder, next);
  }
  EXPECT_GT(cut, 20);
}

// A next-frame name that cannot be written as text unchanged (bytes that are
// not UTF-8, or all 32 bytes without a terminating zero) is left out of the
// sidecar with a warning, so that the sidecar is one kaltex reads: the
// PNG converts back with every other property.
TEST(SidecarExport, ANextFrameNameThatIsNotTextIsLeftOut) {
  for (const std::string& name : {std::string("e1u1/f\xe9nce2"), std::string(32, 'n'),
                                 std::string("e1u1/\xff\xfe")}) {
    SCOPED_TRACE(support::Hex(uint32_t(name.size())));
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    std::string wal = FenceWal("");
    wal.replace(56, 32, std::string(name + std::string(32, '\0')).substr(0, 32));
    dir.Write("textures/e1u1/fence.wal", wal);
    const RunResult out = Kaltex(dir, {"-Folder", "textures/e1u1", "-EXport"});
    EXPECT_EQ(out.exitCode, 0) << out.out << out.err;
    EXPECT_EQ(out.err, "textures/e1u1/fence.wal_json: next frame name not exported (not text)!\n");
    EXPECT_EQ(ReadFileBytes(dir / "textures/e1u1/fence.wal_json"), FenceSidecar(""));
    const RunResult back = Kaltex(dir, {"-Folder", "textures/e1u1", "-Output", "game/e1u1"});
    ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
    const support::WalFile converted = support::ReadWal(dir / "game/e1u1/fence.wal");
    EXPECT_EQ(converted.flags, kFenceFlags);
    EXPECT_EQ(converted.contents, kFenceContents);
    EXPECT_EQ(converted.value, kFenceValue);
    EXPECT_EQ(converted.next, "");
  }
  // A name in UTF-8 is text: it goes out and comes back as it was.
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("textures/e1u1/fence.wal", FenceWal("e1u1/f\xc3\xa9nce2"));
  const RunResult out = Kaltex(dir, {"-Folder", "textures/e1u1", "-EXport"});
  EXPECT_EQ(out.exitCode, 0) << out.out << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "textures/e1u1/fence.wal_json"), FenceSidecar("e1u1/f\xc3\xa9nce2"));
}

// ---------------------------------------------------------------------------
// Sidecars in a build that converts only what changed
// ---------------------------------------------------------------------------

void SetModified(const std::string& path, std::chrono::hours offset) {
  std::filesystem::last_write_time(path,
                                   std::filesystem::file_time_type::clock::now() + offset);
}
void MakeOlder(const std::string& path) { SetModified(path, std::chrono::hours(-1)); }

// An art tree converted into a game tree with -Update; a sidecar added
// beside one image makes that texture (and only that one) written again,
// with the sidecar's properties, even when it is older than the texture
// (moved in from elsewhere); an invalid one leaves its texture as it was.
TEST(SidecarUpdate, AnAddedSidecarRewritesItsTextureWithItsProperties) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  dir.Write("art/e1u1/water.tga", support::SolidTga(20, 40, 120));
  dir.Write("art/e1u1/wall.tga", support::SolidTga(90, 90, 90));
  for (const char* old : {"pal.act", "art/e1u1/water.tga", "art/e1u1/wall.tga"}) {
    MakeOlder(dir / old);
  }
  const std::vector<std::string> update = {"-PALette", "pal.act",      "-Folder", "art", "-SubFolders",
                                           "-Output",  "game/textures", "-Update"};
  const RunResult first = RunKaltexSplit(update, dir.path());
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const std::string water = dir / "game/textures/e1u1/water.wal";
  const std::string wall = dir / "game/textures/e1u1/wall.wal";
  const std::string wallBefore = ReadFileBytes(wall);
  EXPECT_EQ(support::ReadWal(water).contents, 0u);

  MakeOlder(dir.Write("art/e1u1/water.wal_json",
                     R"({"contents": "WATER", "flags": ["WARP", "TRANS33"]})"));
  const RunResult second = RunKaltexSplit(update, dir.path());
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("Writing game/textures/e1u1/water.wal...\n"), std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("Converted 1 file(s) in "), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(", 1 up to date\n"), std::string::npos) << second.out;
  const support::WalFile written = support::ReadWal(water);
  EXPECT_EQ(written.name, "e1u1/water");
  EXPECT_EQ(support::Hex(written.flags), support::Hex(0x8 | 0x10));
  EXPECT_EQ(support::Hex(written.contents), support::Hex(0x20));
  EXPECT_EQ(ReadFileBytes(wall), wallBefore);

  const std::string waterBefore = ReadFileBytes(water);
  // A sidecar whose time alone changed gives the same texture.
  SetModified(dir / "art/e1u1/water.wal_json", std::chrono::hours(-2));
  MakeOlder(dir.Write("art/e1u1/wall.wal_json", R"({"contents": "GLASS"})"));
  const RunResult third = RunKaltexSplit(update, dir.path());
  EXPECT_EQ(third.exitCode, 7) << third.out << third.err;
  EXPECT_EQ(third.err, "art/e1u1/wall.wal_json: invalid .wal_json! (unknown flag name \"GLASS\" "
                       "in \"contents\")\n");
  EXPECT_EQ(ReadFileBytes(wall), wallBefore);
  EXPECT_EQ(ReadFileBytes(water), waterBefore);
  EXPECT_NE(third.out.find("Converted 0 file(s) in "), std::string::npos) << third.out;
  EXPECT_NE(third.out.find(", 1 up to date\n"), std::string::npos) << third.out;
}

}  // namespace
