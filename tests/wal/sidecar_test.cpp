// Sidecar text: every Quake II flag name, and what an export writes read
// back to the same header fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

}  // namespace
