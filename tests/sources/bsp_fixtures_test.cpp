// Regression maps kept in tests/fixtures/bsp (hostile directories and every
// input the fuzzer ever flagged): each loads with its recorded status and
// entry count, within the file's own size.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sources/sources.h"
#include "support/harness.h"
#include "support/safe_names.h"

using namespace kaltex;

namespace {

// Holds the fixture folder and expected.txt to each other in both directions: every .bsp name in
// the folder needs a line, and every line needs a file. ReadExpected turns the text into a table
// keyed by file name. The test then loads each map and compares its status word, lump sizes and
// texture count with that record.
struct Expected {
  std::string reason;  // "ok", "damaged" or "not-a-map"
  size_t entries = 0;
};

std::string ReasonWord(Reason reason) {
  switch (reason) {
    case Reason::Ok: return "ok";
    case Reason::Damaged: return "damaged";
    case Reason::NotMap: return "not-a-map";
    default: return "other";
  }
}

std::string FixtureDir() { return SourceDir() + "/tests/fixtures/bsp"; }

std::map<std::string, Expected> ReadExpected() {
  std::map<std::string, Expected> expected;
  std::ifstream in(FixtureDir() + "/expected.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    Expected e;
    // The fields are name, reason word and count. A line lacking one is dropped here without a
    // message, so its fixture later fails as unlisted; of two lines for one name the last counts.
    if (fields >> name >> e.reason >> e.entries) expected[name] = e;
  }
  return expected;
}

bool IsMapName(const std::string& name) {
  // The size test also keeps size() - 4 from wrapping on short names.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".bsp") == 0;
}

// "./" + a name that stays below the folder + ".tga".
}  // namespace

TEST(BspFixtures, EveryFixtureLoadsAsRecorded) {
  std::map<std::string, Expected> expected = ReadExpected();
  ASSERT_FALSE(expected.empty());
  size_t checked = 0;
  for (const std::string& name : ListNames(FixtureDir())) {
    if (!IsMapName(name)) continue;
    SCOPED_TRACE(name);
    auto found = expected.find(name);
    ASSERT_NE(found, expected.end()) << "no line in expected.txt";
    std::string path = FixtureDir() + "/" + name;
    size_t fileSize = ReadFileBytes(path).size();

    BspFile bsp;
    EXPECT_EQ(ReasonWord(LoadBsp(bsp, path).reason), found->second.reason);
    for (const BspLump& lump : bsp.lumps) EXPECT_LE(lump.data.size(), fileSize);
    std::vector<std::string> names;
    // A map that fails to load is never listed, so its recorded count must be 0.
    if (found->second.reason == "ok") names = ListBspTextures(bsp).names;
    EXPECT_EQ(names.size(), found->second.entries);
    for (const std::string& name : names) EXPECT_TRUE(support::SafeEntry("./" + name + ".tga")) << name;
    ++checked;
  }
  EXPECT_EQ(checked, expected.size()) << "a line in expected.txt names no file";
}
