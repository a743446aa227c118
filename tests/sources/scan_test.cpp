// The flat folder scan and the sub-folder search on real folder trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sources/sources.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

// Builds small trees in temporary folders and compares what the two scans return, order included.
// Flat looks at one folder and Deep also goes through the folders below it, both with the same
// extensions. The scans return full paths, so most tests pass the result through Below, which
// leaves names that do not depend on where the temporary folder lies.
const Extensions kScannedExtensions = {"tga", "bmp", "gif", "pcx", "png", "jpg", "jpeg"};

ImageList Flat(const std::string& folder) { return ScanFolder(folder, kScannedExtensions, FolderListings()); }

ImageList Deep(const std::string& folder) {
  return SearchSubFolders(folder, kScannedExtensions, FolderListings());
}

// The list with every entry's SourceFolder prefix checked and removed.
ImageList Below(const ImageList& list, const std::string& folder) {
  ImageList rest;
  for (const std::string& entry : list) {
    EXPECT_EQ(entry.compare(0, folder.size(), folder), 0) << entry;
    // The folder must end in "/", or the slash would stay at the front of each name.
    rest.push_back(entry.substr(folder.size()));
  }
  return rest;
}

// The target is stored as given, so a relative one is resolved from the folder that holds the
// link: ".." in w/up means the source folder.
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
  // A missing folder gives the same empty list as an empty one.
  EXPECT_EQ(Flat(dir.path() + "/missing/"), ImageList{});
  dir.MakeDir("empty");
  EXPECT_EQ(Flat(dir.path() + "/empty/"), ImageList{});
}

// Trees searched with their sub-folders: the files listed, in order, below
// the source folder.
TEST(SourcesScan, SubFolderSearchOfTrees) {
  struct Tree {
    const char* name;
    std::vector<std::string> files;
    ImageList expected;
  };
  // Files directly in the source folder come first. Folder order follows from comparing characters
  // with the "/" included: space and "-" sort before "/", and "/" before letters, so "walls 2/"
  // precedes "Walls/", and "a-b/" precedes "a/", which precedes "ab/".
  const Tree trees[] = {
      {"folders in the order of their lower-cased paths",
       {"root.png", "Walls/w.png", "Walls/old/o.png", "walls 2/s.png", "doors/d.png", "doors/note.txt"},
       {"root.png", "doors/d.png", "walls 2/s.png", "Walls/w.png", "Walls/old/o.png"}},
      {"the sort key lower-cased, a prefix first",
       {"Doors/a.png", "doors 2/a.png", "a/a.png", "a-b/a.png", "a/b/a.png", "ab/a.png", "B/a.png"},
       {"a-b/a.png", "a/a.png", "a/b/a.png", "ab/a.png", "B/a.png", "doors 2/a.png", "Doors/a.png"}},
      {"hidden files listed, hidden folders skipped",
       {".h.png", ".git/inside.png", ".git/deeper/more.png", "v/.h2.tga"},
       {".h.png", "v/.h2.tga"}},
      {"folder names kept as they are", {"old /a.png", " lead/b.png"}, {" lead/b.png", "old /a.png"}},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.name);
    // A new folder for each tree keeps one tree's files out of the next result.
    TempDir dir;
    for (const std::string& file : tree.files) dir.Write(file, "x");
    const std::string folder = dir.path() + "/";
    EXPECT_EQ(Below(Deep(folder), folder), tree.expected);
  }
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
  // The file behind the outside link is listed under the link's name, ext/, not under its real
  // folder. b.png appears once although w can be reached again through up, again and self, and the
  // dangling link is left out despite its .png name.
  EXPECT_EQ(Below(Deep(folder), folder), (ImageList{"a.png", "ext/e.png", "w/b.png"}));
}

TEST(SourcesScan, SingleImageAndEmptyTrees) {
  TempDir dir;
  dir.Write("x/y/z/only.jpeg", "x");
  std::string folder = dir.path() + "/";
  ImageList list = Deep(folder);
  ASSERT_EQ(list.size(), 1u);
  // Compared without Below, to show the full path as the search returns it.
  EXPECT_EQ(list[0], folder + "x/y/z/only.jpeg");
  EXPECT_EQ(Deep(dir.path() + "/missing/"), ImageList{});
  dir.MakeDir("hollow/a/b");
  EXPECT_EQ(Deep(dir.path() + "/hollow/"), ImageList{});
}
