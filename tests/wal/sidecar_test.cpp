// Sidecar text: every Quake II flag name, and what an export writes read
// back to the same header fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/compiler_sidecar.h"
#include "support/fixtures.h"
#include "wal/wal.h"

namespace {

// Every Quake II name, each alone, gives its flag as q_shared.h defines it.
TEST(SidecarNames, EveryQuakeTwoNameGivesItsFlag) {
  const struct {
    const char* member;
    const char* name;
    uint32_t bit;
  } names[] = {
      {"flags", "LIGHT", 0x1},          {"flags", "SLICK", 0x2},
      {"flags", "SKY", 0x4},            {"flags", "WARP", 0x8},
      {"flags", "TRANS33", 0x10},       {"flags", "TRANS66", 0x20},
      {"flags", "FLOWING", 0x40},       {"flags", "NODRAW", 0x80},
      {"flags", "HINT", 0x100},         {"flags", "SKIP", 0x200},
      {"contents", "SOLID", 1},         {"contents", "WINDOW", 2},
      {"contents", "AUX", 4},           {"contents", "LAVA", 8},
      {"contents", "SLIME", 16},        {"contents", "WATER", 32},
      {"contents", "MIST", 64},         {"contents", "AREAPORTAL", 0x8000},
      {"contents", "PLAYERCLIP", 0x10000},   {"contents", "MONSTERCLIP", 0x20000},
      {"contents", "CURRENT_0", 0x40000},    {"contents", "CURRENT_90", 0x80000},
      {"contents", "CURRENT_180", 0x100000}, {"contents", "CURRENT_270", 0x200000},
      {"contents", "CURRENT_UP", 0x400000},  {"contents", "CURRENT_DOWN", 0x800000},
      {"contents", "ORIGIN", 0x1000000},     {"contents", "MONSTER", 0x2000000},
      {"contents", "DEADMONSTER", 0x4000000}, {"contents", "DETAIL", 0x8000000},
      {"contents", "TRANSLUCENT", 0x10000000}, {"contents", "LADDER", 0x20000000},
  };
  for (const auto& n : names) {
    for (const std::string& spelling : {std::string(n.name), kaltex::LowerCase(n.name)}) {
      SCOPED_TRACE(std::string(n.member) + " " + spelling);
      kaltex::SurfaceOverrides overrides;
      const std::string text = std::string("{\"") + n.member + "\": \"" + spelling + "\"}";
      ASSERT_TRUE(kaltex::ParseSidecar("x.wal_json", text, overrides).ok());
      const auto& field = std::string(n.member) == "flags" ? overrides.flags : overrides.contents;
      ASSERT_TRUE(field.has_value());
      EXPECT_EQ(support::Hex(*field), support::Hex(n.bit));
      // A name of the other kind is no name here.
      const char* other = std::string(n.member) == "flags" ? "contents" : "flags";
      EXPECT_EQ(kaltex::ParseSidecar("x.wal_json",
                                     std::string("{\"") + other + "\": \"" + spelling + "\"}",
                                     overrides)
                    .reason,
                kaltex::Reason::InvalidSidecar);
    }
  }
}

// A whole number may be written with a fraction of zero or an exponent.
TEST(SidecarNames, WholeNumbersWithAFractionOfZero) {
  kaltex::SurfaceOverrides overrides;
  ASSERT_TRUE(kaltex::ParseSidecar("x.wal_json",
                                   R"({"value": 300.0, "flags": [1.0, 8], "contents": 3.2e1})",
                                   overrides)
                  .ok());
  EXPECT_EQ(*overrides.value, 300u);
  EXPECT_EQ(*overrides.flags, 9u);
  EXPECT_EQ(*overrides.contents, 32u);
  ASSERT_TRUE(kaltex::ParseSidecar("x.wal_json", R"({"value": -1.0})", overrides).ok());
  EXPECT_EQ(*overrides.value, 0xFFFFFFFFu);
}

// What an export writes reads back to the very fields it was made from,
// whatever bytes the names hold that JSON must escape.
TEST(SidecarText, WhatIsWrittenReadsBackToTheSameFields) {
  const struct {
    uint32_t flags, contents, value;
    std::string next;
  } headers[] = {
      {0, 0, 0, ""},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, std::string(31, 'z')},
      {0x8, 0x20, 0x80000000u, "e1u1/+1water"},
      {0x1, 0x8, 2147483647u, "q\"uote\\back/slash"},
      {0x4, 0x1, 7, "tab\tand\x01control"},
      {0x10, 0x2, 300, "e1u1/mur_\xc3\xa9t\xc3\xa9"},  // UTF-8
  };
  for (const auto& h : headers) {
    SCOPED_TRACE(h.next);
    kaltex::WalHeader header;
    header.surfaceFlags = h.flags;
    header.contentFlags = h.contents;
    header.surfaceValue = h.value;
    header.nextName = h.next;
    const std::string text = kaltex::EncodeSidecar(header);
    kaltex::SurfaceOverrides overrides;
    ASSERT_TRUE(kaltex::ParseSidecar("x.wal_json", text, overrides).ok()) << text;
    kaltex::WalHeader back;
    back.nextName = "e1u1/chain";
    kaltex::ApplySurfaceOverrides(overrides, back);
    EXPECT_EQ(back.surfaceFlags, h.flags);
    EXPECT_EQ(back.contentFlags, h.contents);
    EXPECT_EQ(back.surfaceValue, h.value);
    // Without a next frame the sidecar names none, and the frame chain's stays.
    EXPECT_EQ(back.nextName, h.next.empty() ? "e1u1/chain" : h.next);
  }
}

// The sidecar texts mappers write, each read by kaltex and by the map
// compiler.  For every text kaltex takes without a warning, the compiler
// ends with the very flags, contents, value and next frame that kaltex
// writes into the .wal (the compiler reads that .wal, then the sidecar over
// it); where the compiler reads a text otherwise, kaltex says what to write
// instead; what kaltex refuses is refused with the reason.
struct DialectCase {
  const char* name;
  std::string text;
  // kaltex's reading: the refusal's reason, or the fields it writes.
  std::string refused;
  uint32_t flags, contents, value;
  std::string animation;
  std::vector<std::string> warnings;
};

TEST(SidecarDialect, ReadAsTheMapCompilerReadsIt) {
  // The texture's own fields before the sidecar (kept from the .wal).
  const uint32_t kFlags = 0x1, kContents = 0x20, kValue = 77;
  const std::string kNext = "e1u1/chain";
  const std::string compilersExample = R"({
    // valid instances of "contents"; either:
    // - a case-insensitive string containing the textual representation
    //   of the content type
    // - a number
    // - an array of the two above, which will be OR'd together
    "contents": [ "SOLID", 8 ],
    "contents": 24,
    "contents": "SOLID",

    // valid instances of "flags"; either:
    "flags": [ "SKY", 16 ],
    "flags": 24,
    "flags": "SKY",

    // "value" must be an integer
    "value": 1234,

    // "animation" must be the name of the next texture in
    // the chain.
    "animation": "e1u1/comp2",

    "width": 64,
    "height": 64,

    // color to use for lighting bounces.
    "color": [255, 128, 64]
})";
  const std::string p = "x.wal_json: ";
  const DialectCase cases[] = {
      {"the compiler's documented example", compilersExample, "", 0x4, 0x1, 1234, "e1u1/comp2", {}},
      {"line and block comments",
       "// water\n{ /* flags */ \"flags\": [\"WARP\", \"TRANS33\"], \"contents\": \"WATER\" } // end\n",
       "", 0x18, 0x20, kValue, kNext, {}},
      {"commas before the closing brackets", R"({"flags": ["LIGHT", "SKY",], "value": 300,})", "",
       0x5, kContents, 300, kNext, {}},
      {"a byte-order mark", "\xef\xbb\xbf{\"value\": 5}", "", kFlags, kContents, 5, kNext, {}},
      {"a member given twice: the last counts", R"({"value": 1, "value": 2})", "", kFlags, kContents,
       2, kNext, {}},
      {"a whole number with a fraction of zero", R"({"value": 300.0, "flags": 8.0})", "", 0x8,
       kContents, 300, kNext, {}},
      {"ALPHATEST", R"({"flags": ["alphatest", "TRANS33"]})", "", 0x02000010, kContents, kValue,
       kNext, {}},
      {"a bit named by its value", R"({"flags": "512", "contents": ["128", "2147483648"]})", "",
       0x200, 0x80000080, kValue, kNext, {}},
      {"names and numbers mixed", R"({"flags": ["LIGHT", 8, "hint"], "contents": [1, "LAVA"]})", "",
       0x109, 0x9, kValue, kNext, {}},
      {"the top bit as a negative number", R"({"flags": -1610612735, "contents": [-2147483648]})",
       "", 0xA0000001, 0x80000000, kValue, kNext, {}},
      {"SKIP, which the compiler does not know", R"({"flags": "SKIP"})", "", 0x200, kContents,
       kValue, kNext, {p + R"("flags": the map compiler knows no "SKIP", write "512"!)"}},
      {"2147483648 and up, which the compiler drops",
       R"({"flags": 2684354561, "contents": ["WATER", 2147483648]})", "", 0xA0000001, 0x80000020,
       kValue, kNext,
       {p + R"("contents": the map compiler drops 2147483648, write -2147483648!)",
        p + R"("flags": the map compiler drops 2684354561, write -1610612735!)"}},
      {"an unknown name", R"({"flags": ["LIGHT", "GLOW"]})", R"(unknown flag name "GLOW" in "flags")",
       0, 0, 0, "", {}},
      {"a name of the other kind", R"({"contents": "SKY"})",
       R"(unknown flag name "SKY" in "contents")", 0, 0, 0, "", {}},
      {"a number string the compiler does not name", R"({"flags": "3"})",
       R"(unknown flag name "3" in "flags")", 0, 0, 0, "", {}},
      {"a member of the wrong type", R"({"flags": true})",
       R"("flags" is not a number, a flag name or an array of them)", 0, 0, 0, "", {}},
      {"a value as text", R"({"value": "300"})", R"("value" is not an integer)", 0, 0, 0, "", {}},
      {"a number beyond 32 bits", R"({"contents": 4294967296})",
       R"("contents" out of range: 4294967296)", 0, 0, 0, "", {}},
      {"text that is not JSON", "flags: LIGHT", "not JSON: line 1, column 2: invalid literal", 0, 0,
       0, "", {}},
      {"text after the object", R"({"value": 1} {"value": 2})",
       "not JSON: line 1, column 14: unexpected '{'; expected end of input", 0, 0, 0,
       "", {}},
  };
  for (const DialectCase& c : cases) {
    SCOPED_TRACE(c.name);
    kaltex::SurfaceOverrides overrides;
    const kaltex::Status read = kaltex::ParseSidecar("x.wal_json", c.text, overrides);
    if (!c.refused.empty()) {
      EXPECT_EQ(read.message, "x.wal_json: invalid .wal_json! (" + c.refused + ")");
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.message;
    kaltex::WalHeader header;
    header.surfaceFlags = kFlags;
    header.contentFlags = kContents;
    header.surfaceValue = kValue;
    header.nextName = kNext;
    kaltex::ApplySurfaceOverrides(overrides, header);
    EXPECT_EQ(support::Hex(header.surfaceFlags), support::Hex(c.flags));
    EXPECT_EQ(support::Hex(header.contentFlags), support::Hex(c.contents));
    EXPECT_EQ(header.surfaceValue, c.value);
    EXPECT_EQ(header.nextName, c.animation);
    EXPECT_EQ(overrides.warnings, c.warnings);
    // The compiler reads the .wal kaltex wrote, then the sidecar over it.
    support::CompilerSurface wal;
    wal.flags = header.surfaceFlags;
    wal.contents = header.contentFlags;
    wal.value = header.surfaceValue;
    wal.animation = header.nextName;
    const support::CompilerSurface compiled = support::CompilerReads(c.text, wal);
    const bool same = compiled.flags == header.surfaceFlags &&
                      compiled.contents == header.contentFlags &&
                      compiled.value == header.surfaceValue && compiled.animation == header.nextName;
    // Agreement exactly where no warning is given.
    EXPECT_EQ(same, c.warnings.empty()) << support::Hex(compiled.flags) << " "
                                        << support::Hex(compiled.contents) << " " << compiled.value;
  }
}

// An exported sidecar reads the same to the compiler as to kaltex, bits 25
// and 28-31 included, and names what both know by name.
TEST(SidecarDialect, WhatAnExportWritesTheCompilerReadsAlike) {
  kaltex::WalHeader header;
  header.surfaceFlags = 0xF2000219;  // LIGHT, WARP, TRANS33, bit 9, ALPHATEST, bits 28-31
  header.contentFlags = 0xC0000281;  // SOLID, 128, 512, bits 30 and 31
  header.surfaceValue = 0xFFFFFF00;
  header.width = 64;
  header.height = 32;
  header.nextName = "e1u1/+1fence";
  const std::string text = kaltex::EncodeSidecar(header);
  EXPECT_EQ(text,
            "{\n"
            "  \"flags\": [\"LIGHT\", \"WARP\", \"TRANS33\", 512, \"ALPHATEST\", 268435456, "
            "536870912, 1073741824, -2147483648],\n"
            "  \"contents\": [\"SOLID\", 128, 512, 1073741824, -2147483648],\n"
            "  \"value\": -256,\n"
            "  \"animation\": \"e1u1/+1fence\",\n"
            "  \"width\": 64,\n"
            "  \"height\": 32\n"
            "}\n");
  const support::CompilerSurface compiled = support::CompilerReads(text, support::CompilerSurface{});
  EXPECT_EQ(support::Hex(compiled.flags), support::Hex(header.surfaceFlags));
  EXPECT_EQ(support::Hex(compiled.contents), support::Hex(header.contentFlags));
  EXPECT_EQ(compiled.value, header.surfaceValue);
  EXPECT_EQ(compiled.animation, header.nextName);
  EXPECT_EQ(compiled.width, 64);
  EXPECT_EQ(compiled.height, 32);
  kaltex::SurfaceOverrides overrides;
  ASSERT_TRUE(kaltex::ParseSidecar("x.wal_json", text, overrides).ok());
  EXPECT_TRUE(overrides.warnings.empty());
  EXPECT_EQ(*overrides.flags, header.surfaceFlags);
  EXPECT_EQ(*overrides.contents, header.contentFlags);
}

}  // namespace
