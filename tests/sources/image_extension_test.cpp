// Path cleaning of the source folder and the image-extension filter.
#include <gtest/gtest.h>

#include <string>

#include "sources/sources.h"

using namespace kaltex;

namespace {
const Extensions kExtensions = {"tga", "bmp", "gif", "pcx", "png", "jpg", "jpeg"};
}

TEST(SourcesPath, NormalizePathCases) {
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

TEST(SourcesPath, NormalizePathIsStable) {
  for (const char* path : {"a\\b/..\\c", "/maps/tex", "../x", "C:\\Games", " a / b "}) {
    std::string once = NormalizePath(path);
    EXPECT_EQ(NormalizePath(once), once) << path;
  }
}

TEST(SourcesPath, HasImageExtensionCases) {
  struct Case {
    std::string name;
    bool passes;
  } cases[] = {
      {"WALL.TGA", true},   {"sky.JPEG", true},   {"a.b.PcX", true},    {"x.bmp", true},
      {"x.gif", true},      {"x.png", true},      {"x.jpg", true},      {"png", true},
      {".png", true},       {"x.jpe", false},     {"x.tga.bak", false}, {"readme", false},
      {"x.", false},        {"", false},          {"x.tg", false},      {"x.ga", false},
      {"x.tga*bmp", false}, {"x.*", false},       {"x.tgab", false},    {"x. tga", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasImageExtension(c.name, kExtensions), c.passes) << "'" << c.name << "'";
  }
  EXPECT_FALSE(HasImageExtension("x.png", {"tga"}));
  EXPECT_TRUE(HasImageExtension("x.TGA", {"tga"}));
}
