// Folders read once for a whole run: the look-ups in a listing agree with the
// listing itself, and the frame chains of a large folder of frames are the
// ones the chain rule gives, both through the look-up and from the program.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

// ---------------------------------------------------------------------------
// The chain rule, worked out here from a set of names on its own
// ---------------------------------------------------------------------------

// The name of a .wal without its extension, from its last ".".
std::string StemOf(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// The next frame of the texture whose file name (without extension) is stem,
// among the regular files of its folder: "+" and a digit start a frame; the
// next digit (9 wraps to 0), else 0, when a file is called candidate or
// candidate + "." + anything.  "" when none.
std::string RuleNext(const std::set<std::string>& files, const std::string& stem) {
  if (stem.size() < 2 || stem[0] != '+' || stem[1] < '0' || stem[1] > '9') return "";
  const char next = stem[1] == '9' ? '0' : char(stem[1] + 1);
  for (const char digit : {next, '0'}) {
    std::string candidate = stem;
    candidate[1] = digit;
    if (files.count(candidate) != 0) return candidate;
    // Names that start with candidate + "." stand together in byte order.
    const std::string dotted = candidate + ".";
    auto it = files.lower_bound(dotted);
    if (it != files.end() && it->compare(0, dotted.size(), dotted) == 0) return candidate;
  }
  return "";
}

// A folder of frames of every kind the rule knows, per base name: chains that
// wrap, frame 0 alone, 9 wrapping to 0, a last frame without frame 0, other
// extensions and none, longer names that share a start, a folder in place of
// a frame, letter case, dots in the name, names that are no frame.  Images
// are .tga files; files of other extensions count for the chain but are not
// converted.  The folder "+1<base>.d" is returned in folders.
struct FrameSet {
  std::vector<std::string> images;     // converted by the program
  std::vector<std::string> others;     // regular files that are no image
  std::vector<std::string> folders;    // folders that look like frames
};

FrameSet MakeFrameSet(int bases) {
  FrameSet set;
  for (int k = 0; k < bases; ++k) {
    // "_" ends every base, so that no name of one base is a name of another.
    const std::string b = "b" + std::to_string(k) + "_";
    auto image = [&](const std::string& name) { set.images.push_back(name + ".tga"); };
    switch (k % 12) {
      case 0:  // a chain of four
        for (const char* d : {"0", "1", "2", "3"}) image("+" + std::string(d) + b);
        break;
      case 1: image("+0" + b); break;  // frame 0 alone: itself
      case 2: image("+9" + b); image("+0" + b); break;  // 9 wraps to 0
      case 3: image("+3" + b); break;  // neither +4 nor +0
      case 4: image("+0" + b); set.others.push_back("+1" + b + ".wal"); break;  // any extension
      case 5:  // longer and shorter names are other textures
        image("+0" + b);
        image("+1" + b + "x");
        image("+1" + b.substr(0, b.size() - 1));
        break;
      case 6: image("+0" + b); set.others.push_back("+1" + b); break;  // no extension
      case 7: image("+0" + b); set.folders.push_back("+1" + b + ".d"); break;  // a folder
      case 8: image("+0B" + b); image("+1b" + b); break;  // case counts
      case 9: image("+0" + b + ".x"); image("+1" + b + ".x"); image("+2" + b + ".y"); break;
      case 10: image(b); image("+a" + b); image("+1" + b + "\xc3\xa9"); break;  // no frames
      case 11: image("+4" + b + "*"); image("+5" + b + "?"); image("+0" + b + "*"); break;
    }
  }
  return set;
}

std::set<std::string> RegularFiles(const FrameSet& set) {
  std::set<std::string> files(set.images.begin(), set.images.end());
  files.insert(set.others.begin(), set.others.end());
  return files;
}

// ---------------------------------------------------------------------------
// Look-ups in a listing
// ---------------------------------------------------------------------------

std::vector<FolderEntry> BruteSameIgnoringCase(const std::vector<FolderEntry>& all,
                                               const std::string& name) {
  std::vector<FolderEntry> found;
  for (const FolderEntry& entry : all) {
    if (LowerCase(entry.name) == LowerCase(name)) found.push_back(entry);
  }
  return found;
}

TEST(FolderListingLookups, AgreeWithTheWholeListing) {
  TempDir dir;
  const std::vector<std::string> files = {
      "a",     "A",      "ab",    "aB.tga", "Ab.tga.x", "abc",   "b",    "B.x",   "+0btn.tga",
      "+0BTN", "+0btn",  "+0btnx", "+0bt",  "caf\xc3\xa9", "CAF\xc3\xa9.png", "z[", "z_", "z{",
      "w*.dat", "\x7f", "\xff.x", ".hidden", ".Hidden.x"};
  for (const std::string& file : files) dir.Write("f/" + file, "x");
  dir.MakeDir("f/ab.d");
  dir.MakeDir("f/AB.DX");
  const std::string folder = dir / "f";
  const std::vector<FolderEntry> all = FolderListing(folder).entries();
  const FolderListing listing(folder);
  ASSERT_TRUE(listing.listed());
  ASSERT_EQ(listing.entries().size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(listing.entries()[i].name, all[i].name);

  // Every name, every start of a name, each in other letter cases, and
  // names that are not there.
  std::set<std::string> queries = {"", "q", "zz", "+1btn", "ab.d/", "\xc3"};
  for (const FolderEntry& entry : all) {
    for (size_t n = 0; n <= entry.name.size(); ++n) {
      const std::string start = entry.name.substr(0, n);
      queries.insert(start);
      queries.insert(LowerCase(start));
      queries.insert(UpperCase(start));
      queries.insert(start + ".");
    }
  }
  for (const std::string& query : queries) {
    const FolderEntry* exact = nullptr;
    bool fileStart = false;
    for (const FolderEntry& entry : all) {
      if (entry.name == query) exact = &entry;
      if (entry.kind == EntryKind::File && entry.name.compare(0, query.size(), query) == 0) {
        fileStart = true;
      }
    }
    const FolderEntry* found = listing.Find(query);
    ASSERT_EQ(found == nullptr, exact == nullptr) << query;
    if (found) {
      EXPECT_EQ(found->name, exact->name);
      EXPECT_EQ(found->kind, exact->kind) << query;
    }
    EXPECT_EQ(listing.HasFileStartingWith(query), fileStart) << query;
    const std::vector<FolderEntry> same = BruteSameIgnoringCase(all, query);
    const std::vector<const FolderEntry*> looked = listing.SameIgnoringCase(query);
    ASSERT_EQ(looked.size(), same.size()) << query;
    for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(looked[i]->name, same[i].name) << query;
  }
}

TEST(FolderListingLookups, AFolderIsReadOnceAndKeptAsItWas) {
  TempDir dir;
  dir.Write("f/+0a.tga", "x");
  FolderListings listings;
  const FolderListing& first = listings.Get(dir / "f");
  EXPECT_EQ(first.entries().size(), 1u);
  dir.Write("f/+1a.tga", "x");
  // Other spellings of the same folder name the same listing.
  EXPECT_EQ(&listings.Get(dir / "f/"), &first);
  EXPECT_EQ(&listings.Get(dir / "f//"), &first);
  EXPECT_EQ(listings.Get(dir / "f").entries().size(), 1u);
  EXPECT_EQ(listings.Count(), 1u);
  // A folder that cannot be read is listed as such, once.
  const FolderListing& missing = listings.Get(dir / "none");
  EXPECT_FALSE(missing.listed());
  EXPECT_TRUE(missing.entries().empty());
  EXPECT_EQ(listings.Count(), 2u);
  EXPECT_EQ(&listings.Get(""), &listings.Get("./"));
  EXPECT_EQ(&listings.Get("."), &listings.Get(""));
}

// ---------------------------------------------------------------------------
// Frame chains of a large folder
// ---------------------------------------------------------------------------

TEST(FrameChainFolder, ManyFramesFollowTheRuleWithTheFolderReadOnce) {
  TempDir dir;
  const FrameSet set = MakeFrameSet(1200);
  for (const std::string& file : set.images) dir.Write("textures/e1u1/" + file, "x");
  for (const std::string& file : set.others) dir.Write("textures/e1u1/" + file, "x");
  for (const std::string& folder : set.folders) dir.MakeDir("textures/e1u1/" + folder);
  const std::set<std::string> files = RegularFiles(set);

  FolderListings listings;
  size_t chained = 0;
  for (const std::string& image : set.images) {
    const std::string stem = StemOf(image);
    const std::string path = dir / ("textures/e1u1/" + stem + ".wal");
    std::string texture = "stale", next = "stale";
    FindNextFrame(path, dir / "textures/e1u1", listings, texture, next);
    const std::string expected = RuleNext(files, stem);
    EXPECT_EQ(texture, "e1u1/" + stem);
    EXPECT_EQ(next, expected.empty() ? "" : "e1u1/" + expected) << image;
    if (!expected.empty()) ++chained;
  }
  EXPECT_GT(chained, set.images.size() / 2);  // most of them are frames
  EXPECT_EQ(listings.Count(), 1u);
}

// The program on a generated folder of frames: every header's name and next
// frame are the rule's, written in one run that sees its own .wal files
// appear beside the images.
TEST(FrameChainRun, GeneratedFolderOfFramesKeepsItsChains) {
  TempDir dir;
  const FrameSet set = MakeFrameSet(96);
  const std::string tga = support::SolidTga(40, 80, 120);
  for (const std::string& file : set.images) dir.Write("textures/e1u1/" + file, tga);
  for (const std::string& file : set.others) dir.Write("textures/e1u1/" + file, "x");
  for (const std::string& folder : set.folders) dir.MakeDir("textures/e1u1/" + folder);
  dir.Write("pal.act", support::DistinctAct());
  const std::set<std::string> files = RegularFiles(set);

  const RunResult run =
      RunKaltex({"-PALette", "pal.act", "-Folder", "textures/e1u1"}, dir.path(), "",
                std::chrono::seconds(240));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  size_t chained = 0;
  for (const std::string& image : set.images) {
    const std::string stem = StemOf(image);
    const support::WalFile wal = support::ReadWal(dir / ("textures/e1u1/" + stem + ".wal"));
    ASSERT_TRUE(wal.valid) << image;
    const std::string expected = RuleNext(files, stem);
    EXPECT_EQ(wal.name, "e1u1/" + stem);
    EXPECT_EQ(wal.next, expected.empty() ? "" : "e1u1/" + expected) << image;
    const std::string line = "Writing textures/e1u1/" + stem + ".wal...\n";
    const size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << image;
    const std::string after = run.out.substr(at + line.size());
    const std::string shown = "Next frame: e1u1/" + expected + "\n";
    EXPECT_EQ(after.compare(0, shown.size(), shown) == 0, !expected.empty()) << image;
    if (!expected.empty()) ++chained;
  }
  EXPECT_GT(chained, set.images.size() / 2);
  EXPECT_NE(run.out.find("Converted " + std::to_string(set.images.size()) + " file(s)"),
            std::string::npos)
      << run.out;
}

}  // namespace
