// Path cleaning of a typed folder: separators, "." and "..", spaces, roots.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

using namespace kaltex;

// Each component is trimmed of spaces, and a ".." cancels the one before it. In "a/../../b" the
// first ".." cancels "a" and the second has nothing left to cancel, so a relative path keeps it:
// "../b/". Under a root the surplus ".." is dropped, giving "/b/". A drive such as "C:" counts as
// an ordinary component, which is why "C:/../x" becomes "x/".
TEST(PlatformPath, NormalizePathCases) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"textures", "textures/"},
      {"a\\b/..\\c", "a/c/"},
      {"./a/./b/", "a/b/"},
      {" a / b ", "a/b/"},
      {"a//b", "a/b/"},
      {"../x", "../x/"},
      {"../../x", "../../x/"},
      {"a/../../b", "../b/"},
      {"C:\\Games\\Q2", "C:/Games/Q2/"},
      {"C:/../x", "x/"},
      {"a//../b", "a/b/"},  // the ".." removes the empty component
      {"a/..", ""},
      {"", ""},
      {"   ", ""},
      {".", ""},
      {"./", ""},
      {"base/textures/", "base/textures/"},
      // Absolute paths keep their root.
      {"/maps/tex", "/maps/tex/"},
      {"\\maps\\tex", "/maps/tex/"},
      {"/", "/"},
      {"\\", "/"},
      {"/..", "/"},
      {"/../..", "/"},
      {"/a/../../b", "/b/"},
      {"//x//y/", "/x/y/"},
      {"/./x/.", "/x/"},
      {" /tmp/ a ", "/tmp/a/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << "'" << c.in << "'";
}

// A cleaned path must survive a second cleaning unchanged, trailing slash and leading ".."
// included.
TEST(PlatformPath, NormalizePathIsStable) {
  for (const char* path : {"a\\b/..\\c", "/maps/tex", "../x", "C:\\Games", " a / b "}) {
    std::string once = NormalizePath(path);
    EXPECT_EQ(NormalizePath(once), once) << path;
  }
}
