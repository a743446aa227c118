// The fast conversion table and the lookup without a table against the plain
// rule, entry by entry.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "palette/palette.h"
#include "support/fixtures.h"

using namespace kaltex;

namespace {

using support::MakePalette;
using support::Rgb;

struct NamedPalette {
  std::string name;
  std::vector<uint32_t> colors;
};

std::vector<NamedPalette> TestPalettes() {
  std::vector<NamedPalette> all;
  std::mt19937 random(12345);
  std::vector<uint32_t> colors(256);
  for (uint32_t& c : colors) c = Rgb(random() & 255, random() & 255, random() & 255);
  all.push_back({"random", colors});

  all.push_back({"identical", std::vector<uint32_t>(256, Rgb(90, 140, 200))});

  for (uint32_t i = 0; i < 256; ++i) colors[i] = Rgb(i, i, i);
  all.push_back({"grey ramp", colors});

  for (uint32_t& c : colors) c = Rgb(random() & 255, random() & 255, random() & 255);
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
  all.push_back({"cluster", colors});

  // A few colours repeated over and over: ties everywhere between copies.
  for (uint32_t i = 0; i < 256; ++i) colors[i] = (i % 5 == 0) ? Rgb(0, 0, 0) : Rgb(255 * (i % 2), 128, 255 * ((i / 2) % 2));
  all.push_back({"repeats", colors});
  return all;
}

// Every entry whose number is a multiple of a prime stride, plus the corners
// of colour space and a band of consecutive entries.
std::vector<uint32_t> FullTableSample() {
  std::vector<uint32_t> sample;
  for (uint32_t i = 0; i < FULL_TABLE_SIZE; i += 211) sample.push_back(i);
  for (uint32_t i = 0x7FF000; i < 0x801000; i += 1) sample.push_back(i);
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
  for (const auto& colors : palettes) {
    Palette palette = MakePalette(colors);
    BuildConversionTable(palette, REDUCED_TABLE_SIZE, fast.data());
    BuildConversionTableByRule(palette, REDUCED_TABLE_SIZE, rule.data());
    EXPECT_TRUE(fast == rule) << colors.size() << " colours";
  }
}

// A mapping of one kind for the palette.
ColorMapping MappingOf(const Palette& palette, MappingKind kind) {
  return MakeColorMapping(palette, kind, MappingKind::Rule, MappingNeeds{});
}

TEST(TableExact, LookupWithoutTableMatchesRule) {
  std::mt19937 random(777);
  for (const NamedPalette& named : TestPalettes()) {
    Palette palette = MakePalette(named.colors);
    const ColorMapping lists = MappingOf(palette, MappingKind::SearchLists);
    ASSERT_EQ(lists.kind(), MappingKind::SearchLists) << named.name;
    for (int i = 0; i < 50000; ++i) {
      uint32_t r = random() & 255, g = random() & 255, b = random() & 255;
      ASSERT_EQ(lists.Index(r, g, b), NearestColorByRule(palette, r, g, b))
          << named.name << " colour " << r << "," << g << "," << b;
    }
  }
}

TEST(TableExact, LookupWithoutSearchListsUsesTheRule) {
  Palette palette = MakePalette(TestPalettes()[0].colors);
  const ColorMapping rule = MappingOf(palette, MappingKind::Rule);
  ASSERT_EQ(rule.kind(), MappingKind::Rule);
  for (uint32_t c = 0; c < 256; c += 5) {
    EXPECT_EQ(rule.Index(c, 255 - c, c / 2), NearestColorByRule(palette, c, 255 - c, c / 2));
  }
  // A palette without colours has no lists: the rule answers entry 0.
  const ColorMapping empty = MappingOf(Palette{}, MappingKind::SearchLists);
  EXPECT_EQ(empty.kind(), MappingKind::Rule);
  EXPECT_EQ(empty.Index(10, 20, 30), 0);
  EXPECT_EQ(ColorMapping().Index(10, 20, 30), 0);
}

TEST(TableExact, TiesGoToTheLowestIndex) {
  std::vector<uint32_t> colors(256, Rgb(0, 0, 0));
  colors[3] = Rgb(100, 150, 200);
  colors[7] = Rgb(100, 150, 200);
  Palette palette = MakePalette(colors);
  EXPECT_EQ(MappingOf(palette, MappingKind::SearchLists).Index(100, 150, 200), 3);
  EXPECT_EQ(NearestColorByRule(palette, 100, 150, 200), 3);
  // Halfway between black (0) and the colour at 3 on every channel: 0 wins.
  Palette two = MakePalette({Rgb(0, 0, 0), Rgb(2, 2, 2)});
  EXPECT_EQ(MappingOf(two, MappingKind::SearchLists).Index(1, 1, 1), 0);

  Palette same = MakePalette(std::vector<uint32_t>(256, Rgb(40, 40, 40)));
  std::vector<uint8_t> table(REDUCED_TABLE_SIZE, 99);
  BuildConversionTable(same, REDUCED_TABLE_SIZE, table.data());
  EXPECT_EQ(std::vector<uint8_t>(REDUCED_TABLE_SIZE, 0), table);
}

TEST(TableExact, ReducedTableStepsOfFifteen) {
  Palette palette = MakePalette(TestPalettes()[0].colors);
  auto table = std::make_shared<ConversionTable>();
  table->entries.resize(REDUCED_TABLE_SIZE);
  BuildConversionTable(palette, REDUCED_TABLE_SIZE, table->entries.data());
  MappingNeeds needs;
  needs.table = table;
  const ColorMapping reduced = MakeColorMapping(palette, MappingKind::ReducedTable, MappingKind::Rule, needs);
  ASSERT_EQ(reduced.kind(), MappingKind::ReducedTable);
  const uint32_t cases[][2] = {{14, 0}, {0, 0}, {15, 15}, {29, 15}, {30, 30}, {254, 240}, {255, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(reduced.Index(c[0], 77, 200), NearestColorByRule(palette, c[1], 75, 195)) << c[0];
    EXPECT_EQ(reduced.Index(31, c[0], 0), NearestColorByRule(palette, 30, c[1], 0)) << c[0];
  }
  // Entries for channel values above 255 (fields 18 and up) hold the rule's answer too.
  uint32_t entry = 31 * 1024 + 20 * 32 + 18;
  EXPECT_EQ(table->entries[entry], NearestColorByRule(palette, 465, 300, 270));
}

}  // namespace

namespace {

// The cell search that a run with few images maps through answers every
// colour as the exact table does (itself checked against the rule above):
// the whole of colour space for two palettes, a sample for the others, and
// the rule itself for palettes of fewer colours; with this processor's
// fastest instructions and with those every x86-64 processor has.
TEST(CellSearch, AnswersAsTheExactTable) {
  for (const bool baseline : {false, true}) {
    SCOPED_TRACE(baseline ? "baseline instructions" : "fastest instructions");
    std::vector<uint8_t> table(FULL_TABLE_SIZE);
    const std::vector<uint32_t> sample = FullTableSample();
    for (const NamedPalette& named : TestPalettes()) {
      const Palette palette = MakePalette(named.colors);
      BuildConversionTable(palette, FULL_TABLE_SIZE, table.data());
      const CellSearch search(palette, baseline);
      const bool whole = named.name == "random" || named.name == "16 ramps";
      int mismatches = 0;
      auto check = [&](uint32_t entry) {
        uint32_t r, g, b;
        TableEntryColor(FULL_TABLE_SIZE, entry, r, g, b);
        const uint8_t found = search.Index(r, g, b);
        if (found != table[entry] && ++mismatches <= 5) {
          ADD_FAILURE() << named.name << ": colour " << r << "," << g << "," << b << " gives "
                        << int(found) << ", the table " << int(table[entry]);
        }
      };
      if (whole) {
        for (uint32_t entry = 0; entry < FULL_TABLE_SIZE; ++entry) check(entry);
        EXPECT_EQ(search.FilledCells(), size_t{CellSearch::CELLS}) << named.name;
      } else {
        for (uint32_t entry : sample) check(entry);
      }
      EXPECT_EQ(mismatches, 0) << named.name;
    }
    const std::vector<std::vector<uint32_t>> small = {
        {}, {Rgb(10, 20, 30)}, {Rgb(0, 0, 0), Rgb(255, 255, 255)},
        {Rgb(5, 5, 5), Rgb(5, 5, 5), Rgb(250, 0, 0)}};
    for (const auto& colors : small) {
      const Palette palette = MakePalette(colors);
      const CellSearch search(palette, baseline);
      for (uint32_t entry = 0; entry < FULL_TABLE_SIZE; entry += 97) {
        uint32_t r, g, b;
        TableEntryColor(FULL_TABLE_SIZE, entry, r, g, b);
        ASSERT_EQ(search.Index(r, g, b), NearestColorByRule(palette, r, g, b))
            << colors.size() << " colours, colour " << r << "," << g << "," << b;
      }
    }
  }
}

// Several threads asking for the same cells at once all get the rule's answers.
TEST(CellSearch, ThreadsAskingAtOnceGetTheRulesAnswers) {
  const Palette palette = MakePalette(TestPalettes()[0].colors);
  const CellSearch search(palette);
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(99);  // the same colours in the same order on every thread
      for (int i = 0; i < 40000; ++i) {
        const uint32_t r = random() & 255, g = random() & 255, b = random() & 255;
        if (search.Index(r, g, b) != NearestColorByRule(palette, r, g, b)) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
