// The fast conversion table and the lookup without a table against the plain
// rule, entry by entry.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "support/fixtures.h"

using namespace kaltex;

namespace {

using support::MakePalette;
using support::Rgb;

// Holds BuildConversionTable and NearestColorIndex to the answers of NearestColorByRule, on
// palettes chosen to provoke ties, duplicates and crowding. TestPalettes supplies the named
// palettes, and the name goes into the failure messages of the tests that loop over them. The full
// table is compared at sampled entries, the reduced one byte for byte with
// BuildConversionTableByRule. What NearestColorIndex does depends on the state of the palette, so
// it is tried with search lists prepared, without them, and with palette.table filled.
struct NamedPalette {
  std::string name;
  std::vector<uint32_t> colors;
};

// The seed is fixed, so a failure can be repeated. The colors vector is reused: each block must
// set all 256 entries before its push_back copies them. Keep "random" first, as other tests take
// it as TestPalettes()[0].
std::vector<NamedPalette> TestPalettes() {
  std::vector<NamedPalette> all;
  std::mt19937 random(12345);
  std::vector<uint32_t> colors(256);
  for (uint32_t& c : colors) c = Rgb(random() & 255, random() & 255, random() & 255);
  all.push_back({"random", colors});

  // Every entry is equally far from any colour, so the right answer is 0 everywhere.
  all.push_back({"identical", std::vector<uint32_t>(256, Rgb(90, 140, 200))});

  for (uint32_t i = 0; i < 256; ++i) colors[i] = Rgb(i, i, i);
  all.push_back({"grey ramp", colors});

  for (uint32_t& c : colors) c = Rgb(random() & 255, random() & 255, random() & 255);
  // Entries 3, 7 and 200 now share one colour, and 50 and 100 another, so a search that keeps the
  // last of equal distances gives itself away.
  colors[7] = colors[3];
  colors[200] = colors[3];
  colors[100] = colors[50];
  all.push_back({"duplicates", colors});

  // 16 ramps of 16 shades, as in game palettes: each ramp from dark to a hue.
  colors = support::RampColors([](uint32_t ramp) {
    return Rgb((ramp * 97) & 255, (ramp * 53 + 40) & 255, (ramp * 151 + 90) & 255);
  });
  all.push_back({"16 ramps", colors});

  // Crowded in a small corner, with many equal distances around it.
  for (uint32_t i = 0; i < 256; ++i) colors[i] = Rgb(100 + (i & 3) * 2, 100 + ((i >> 2) & 3) * 2, 100 + (i >> 4));
  // The colours form a 4 x 4 x 16 block; the last, entry 255, is (106, 106, 115).
  all.push_back({"cluster", colors});

  // A few colours repeated over and over: ties everywhere between copies.
  for (uint32_t i = 0; i < 256; ++i) colors[i] = (i % 5 == 0) ? Rgb(0, 0, 0) : Rgb(255 * (i % 2), 128, 255 * ((i / 2) % 2));
  // There are five different colours, first found at entries 0 to 4, so an answer above 4 is
  // wrong.
  all.push_back({"repeats", colors});
  return all;
}

// Every entry whose number is a multiple of a prime stride, plus the corners
// of colour space and a band of consecutive entries.
std::vector<uint32_t> FullTableSample() {
  std::vector<uint32_t> sample;
  // 211 is odd, so the low byte (blue) takes all 256 values before it repeats, instead of staying
  // on a few.
  for (uint32_t i = 0; i < FULL_TABLE_SIZE; i += 211) sample.push_back(i);
  // These 8192 entries run across the step from red 127 to red 128: from (127, 240, 0) to (128,
  // 15, 255).
  for (uint32_t i = 0x7FF000; i < 0x801000; i += 1) sample.push_back(i);
  // White is not a multiple of 211, so the stride misses it.
  sample.push_back(FULL_TABLE_SIZE - 1);
  return sample;
}

TEST(TableExact, FullTableMatchesRuleOnSample) {
  std::vector<uint8_t> table(FULL_TABLE_SIZE);
  std::vector<uint32_t> sample = FullTableSample();
  for (const NamedPalette& named : TestPalettes()) {
    Palette palette = MakePalette(named.colors);
    BuildConversionTable(palette, FULL_TABLE_SIZE, table.data());
    int mismatches = 0;
    for (uint32_t entry : sample) {
      uint32_t r, g, b;
      TableEntryColor(FULL_TABLE_SIZE, entry, r, g, b);
      uint8_t expected = NearestColorByRule(palette, r, g, b);
      // Every mismatch is counted but only the first five are printed; the check after the loop
      // reports the total.
      if (table[entry] != expected && ++mismatches <= 5) {
        ADD_FAILURE() << named.name << ": entry " << entry << " is " << int(table[entry])
                      << ", the rule gives " << int(expected);
      }
    }
    EXPECT_EQ(mismatches, 0) << named.name;
  }
}

TEST(TableExact, ReducedTableMatchesRuleEverywhere) {
  std::vector<uint8_t> fast(REDUCED_TABLE_SIZE), rule(REDUCED_TABLE_SIZE);
  for (const NamedPalette& named : TestPalettes()) {
    Palette palette = MakePalette(named.colors);
    BuildConversionTable(palette, REDUCED_TABLE_SIZE, fast.data());
    BuildConversionTableByRule(palette, REDUCED_TABLE_SIZE, rule.data());
    EXPECT_TRUE(fast == rule) << named.name;
    // Red's field is worth 1024 per step, so adding 32768 raises it by 32. The upper half must
    // repeat the lower: entry 32768 equals entry 0. ASSERT stops at the first difference instead
    // of printing thousands.
    for (uint32_t i = 0; i < REDUCED_TABLE_SIZE / 2; ++i) {
      ASSERT_EQ(fast[i + 32768], fast[i]) << named.name << " entry " << i;
    }
  }
}

TEST(TableExact, SmallPalettesAndEmptyPalette) {
  std::vector<uint8_t> fast(REDUCED_TABLE_SIZE), rule(REDUCED_TABLE_SIZE);
  std::vector<std::vector<uint32_t>> palettes = {
      {}, {Rgb(10, 20, 30)}, {Rgb(0, 0, 0), Rgb(255, 255, 255)},
      {Rgb(5, 5, 5), Rgb(5, 5, 5), Rgb(250, 0, 0)}};
  // The last palette repeats its first colour, so a fast build that settles ties differently from
  // the rule shows up here too.
  for (const auto& colors : palettes) {
    Palette palette = MakePalette(colors);
    BuildConversionTable(palette, REDUCED_TABLE_SIZE, fast.data());
    BuildConversionTableByRule(palette, REDUCED_TABLE_SIZE, rule.data());
    EXPECT_TRUE(fast == rule) << colors.size() << " colours";
  }
}

TEST(TableExact, LookupWithoutTableMatchesRule) {
  std::mt19937 random(777);
  for (const NamedPalette& named : TestPalettes()) {
    Palette palette = MakePalette(named.colors);
    PreparePaletteSearch(palette);
    // Without search lists the comparison below would not exercise the prepared search at all.
    ASSERT_FALSE(palette.search.cells.empty()) << named.name;
    for (int i = 0; i < 50000; ++i) {
      uint32_t r = random() & 255, g = random() & 255, b = random() & 255;
      ASSERT_EQ(NearestColorIndex(palette, r, g, b), NearestColorByRule(palette, r, g, b))
          << named.name << " colour " << r << "," << g << "," << b;
    }
  }
}

TEST(TableExact, LookupWithoutSearchListsUsesTheRule) {
  Palette palette = MakePalette(TestPalettes()[0].colors);
  // MakePalette must leave the lists empty, or this test would take the same path as the one
  // above.
  ASSERT_TRUE(palette.search.cells.empty());
  for (uint32_t c = 0; c < 256; c += 5) {
    EXPECT_EQ(NearestColorIndex(palette, c, 255 - c, c / 2), NearestColorByRule(palette, c, 255 - c, c / 2));
  }
  Palette empty;
  EXPECT_EQ(NearestColorIndex(empty, 10, 20, 30), 0);
}

TEST(TableExact, TiesGoToTheLowestIndex) {
  std::vector<uint32_t> colors(256, Rgb(0, 0, 0));
  colors[3] = Rgb(100, 150, 200);
  colors[7] = Rgb(100, 150, 200);
  Palette palette = MakePalette(colors);
  PreparePaletteSearch(palette);
  // Both copies are at distance 0, so only the order of the entries decides.
  EXPECT_EQ(NearestColorIndex(palette, 100, 150, 200), 3);
  EXPECT_EQ(NearestColorByRule(palette, 100, 150, 200), 3);
  // Halfway between black (0) and the colour at 3 on every channel: 0 wins.
  Palette two = MakePalette({Rgb(0, 0, 0), Rgb(2, 2, 2)});
  PreparePaletteSearch(two);
  // Each distance is 1 + 1 + 1 = 3.
  EXPECT_EQ(NearestColorIndex(two, 1, 1, 1), 0);

  Palette same = MakePalette(std::vector<uint32_t>(256, Rgb(40, 40, 40)));
  // Filled with 99 beforehand, so an entry the build fails to write cannot pass for the expected
  // 0.
  std::vector<uint8_t> table(REDUCED_TABLE_SIZE, 99);
  BuildConversionTable(same, REDUCED_TABLE_SIZE, table.data());
  EXPECT_EQ(std::vector<uint8_t>(REDUCED_TABLE_SIZE, 0), table);
}

TEST(TableExact, ReducedTableStepsOfFifteen) {
  Palette palette = MakePalette(TestPalettes()[0].colors);
  // The vector must have its full size before data() is handed to the build, which writes through
  // the pointer.
  palette.table.entries.resize(REDUCED_TABLE_SIZE);
  BuildConversionTable(palette, REDUCED_TABLE_SIZE, palette.table.entries.data());
  // Each pair is a channel value and the multiple of 15 it is rounded down to: 254 / 15 = 16 and
  // 16 * 15 = 240. The fixed channels go the same way: 77 to 75, 200 to 195, 31 to 30.
  const uint32_t cases[][2] = {{14, 0}, {0, 0}, {15, 15}, {29, 15}, {30, 30}, {254, 240}, {255, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(NearestColorIndex(palette, c[0], 77, 200), NearestColorByRule(palette, c[1], 75, 195))
        << c[0];
    EXPECT_EQ(NearestColorIndex(palette, 31, c[0], 0), NearestColorByRule(palette, 30, c[1], 0)) << c[0];
  }
  // Entries for channel values above 255 (fields 18 and up) hold the rule's answer too.
  uint32_t entry = 31 * 1024 + 20 * 32 + 18;
  // The fields 31, 20 and 18 times 15 give 465, 300 and 270. A lookup of 8-bit channels stops at
  // field 17, since 255 / 15 = 17.
  EXPECT_EQ(palette.table.entries[entry], NearestColorByRule(palette, 465, 300, 270));
}

}  // namespace
