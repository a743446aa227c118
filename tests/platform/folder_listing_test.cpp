// A folder read once into a listing: the look-ups in the listing agree with
// the listing itself, and a folder is read once and kept as it was.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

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

}  // namespace
