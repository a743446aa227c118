// The flat folder scan and the sub-folder search on real folder trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sources/sources.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

const Extensions kExtensions = {"tga", "bmp", "gif", "pcx", "png", "jpg", "jpeg"};

ImageList Flat(const std::string& folder) { return ScanFolder(folder, kExtensions, FolderListings()); }

ImageList Deep(const std::string& folder) {
  return SearchSubFolders(folder, kExtensions, FolderListings());
}

// The list with every entry's SourceFolder prefix checked and removed.
ImageList Below(const ImageList& list, const std::string& folder) {
  ImageList rest;
  for (const std::string& entry : list) {
    EXPECT_EQ(entry.compare(0, folder.size(), folder), 0) << entry;
    rest.push_back(entry.substr(folder.size()));
  }
  return rest;
}

void Link(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

}  // namespace

TEST(SourcesScan, FlatScanListsImageFilesOnly) {
  TempDir dir;
  dir.Write("b.png", "x");
  dir.Write("A.TGA", "x");
  dir.Write("readme.txt", "x");
  dir.Write(".hidden.bmp", "x");
  dir.Write("x.png/inside.png", "x");  // a folder named like an image
  dir.Write("sub/deep.tga", "x");
  std::string folder = dir.path() + "/";
  ImageList list = Flat(folder);
  EXPECT_EQ(Below(list, folder), (ImageList{".hidden.bmp", "A.TGA", "b.png"}));
}

TEST(SourcesScan, FlatScanOfEmptyMissingOrFoldersOnly) {
  TempDir dir;
  dir.MakeDir("only/sub");
  dir.Write("only/sub/x.png", "x");
  EXPECT_EQ(Flat(dir.path() + "/only/"), ImageList{});
  EXPECT_EQ(Flat(dir.path() + "/missing/"), ImageList{});
  dir.MakeDir("empty");
  EXPECT_EQ(Flat(dir.path() + "/empty/"), ImageList{});
}

TEST(SourcesScan, SubFolderOrderFollowsLowerCasedPaths) {
  TempDir dir;
  dir.Write("root.png", "x");
  dir.Write("Walls/w.png", "x");
  dir.Write("Walls/old/o.png", "x");
  dir.Write("walls 2/s.png", "x");
  dir.Write("doors/d.png", "x");
  dir.Write("doors/note.txt", "x");
  std::string folder = dir.path() + "/";
  ImageList list = Deep(folder);
  EXPECT_EQ(Below(list, folder), (ImageList{"root.png", "doors/d.png", "walls 2/s.png",
                                            "Walls/w.png", "Walls/old/o.png"}));
}

TEST(SourcesScan, SortKeyIsLowerCasedAndPrefixFirst) {
  TempDir dir;
  for (const char* file : {"Doors/a.png", "doors 2/a.png", "a/a.png", "a-b/a.png", "a/b/a.png",
                           "ab/a.png", "B/a.png"}) {
    dir.Write(file, "x");
  }
  std::string folder = dir.path() + "/";
  EXPECT_EQ(Below(Deep(folder), folder),
            (ImageList{"a-b/a.png", "a/a.png", "a/b/a.png", "ab/a.png", "B/a.png",
                       "doors 2/a.png", "Doors/a.png"}));
}

TEST(SourcesScan, HiddenFilesListedDotFoldersSkipped) {
  TempDir dir;
  dir.Write(".h.png", "x");
  dir.Write(".git/inside.png", "x");
  dir.Write(".git/deeper/more.png", "x");
  dir.Write("v/.h2.tga", "x");
  std::string folder = dir.path() + "/";
  EXPECT_EQ(Below(Deep(folder), folder), (ImageList{".h.png", "v/.h2.tga"}));
}

TEST(SourcesScan, LinkCyclesEndAndEachFolderIsVisitedOnce) {
  TempDir dir;
  TempDir outside;
  dir.Write("a.png", "x");
  dir.Write("w/b.png", "x");
  outside.Write("e.png", "x");
  Link("..", dir / "w/up");              // back to the source folder
  Link(dir.path() + "/w", dir / "w/again");  // to its own parent folder
  Link(".", dir / "w/self");
  Link(outside.path(), dir / "ext");     // a folder elsewhere is followed
  Link(dir / "nowhere", dir / "dangling.png");
  std::string folder = dir.path() + "/";
  EXPECT_EQ(Below(Deep(folder), folder), (ImageList{"a.png", "ext/e.png", "w/b.png"}));
}

TEST(SourcesScan, FolderNamesAreKeptAsTheyAre) {
  TempDir dir;
  dir.Write("old /a.png", "x");
  dir.Write(" lead/b.png", "x");
  std::string folder = dir.path() + "/";
  EXPECT_EQ(Below(Deep(folder), folder), (ImageList{" lead/b.png", "old /a.png"}));
}

TEST(SourcesScan, SingleImageAndEmptyTrees) {
  TempDir dir;
  dir.Write("x/y/z/only.jpeg", "x");
  std::string folder = dir.path() + "/";
  ImageList list = Deep(folder);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], folder + "x/y/z/only.jpeg");
  EXPECT_EQ(Deep(dir.path() + "/missing/"), ImageList{});
  dir.MakeDir("hollow/a/b");
  EXPECT_EQ(Deep(dir.path() + "/hollow/"), ImageList{});
}
