// Finding a map texture's image on disk: the exact spelling with the first
// extension that exists, else a file that differs only in letter case.
#include <gtest/gtest.h>

#include <string>

#include "intake/intake.h"
#include "sources/sources.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

TEST(MapTextureImage, ExactSpellingAndCaseHint) {
  TempDir dir;
  const std::string root = dir.path() + "/";
  dir.Write("a/both.png", "x");
  dir.Write("a/both.tga", "x");       // .tga comes first
  dir.Write("a/late.gif", "x");
  dir.Write("a/upper.PNG", "x");      // the extension differs in case
  dir.Write("A/B/deep.tga", "x");     // the folders differ in case
  dir.Write("a/folder.tga/x", "x");   // a folder is no image, in any spelling
  dir.Write("a/Folder.TGA/x", "x");
  dir.Write("a/twice.jpg", "x");      // exact with a later extension wins over
  dir.Write("a/TWICE.tga", "x");      // another case with an earlier one
  const struct {
    const char* name;
    const char* path;       // relative to the folder, "" when none
    const char* otherCase;  // relative to the folder, "" when none
  } cases[] = {
      {"a/both", "a/both.tga", ""},
      {"a/late", "a/late.gif", ""},
      {"a/upper", "", "a/upper.PNG"},
      {"a/b/deep", "", "A/B/deep.tga"},
      {"a/folder", "", ""},
      {"a/twice", "a/twice.jpg", ""},
      {"a/gone", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    MapTextureImage found = FindMapTextureImage(root, c.name, ImageExtensions(), FolderListings());
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found.path, *c.path ? root + c.path : "");
    EXPECT_EQ(found.otherCase, *c.otherCase ? root + c.otherCase : "");
  }
}

}  // namespace
