// The image-extension filter of the folder scan, letter case aside.
#include <gtest/gtest.h>

#include <string>

#include "sources/sources.h"

using namespace kaltex;

namespace {
// Runs HasImageExtension over a table of names, where the text after the last dot, or the whole
// name if it has no dot, must equal a list entry.
const Extensions kExtensions = {"tga", "bmp", "gif", "pcx", "png", "jpg", "jpeg"};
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
  // "png" passes without a dot, while "x.tga*bmp" fails although both of its parts are listed.
  for (const Case& c : cases) {
    EXPECT_EQ(HasImageExtension(c.name, kExtensions), c.passes) << "'" << c.name << "'";
  }
  // The caller's list alone decides: "x.png" passed above and fails here.
  EXPECT_FALSE(HasImageExtension("x.png", {"tga"}));
  EXPECT_TRUE(HasImageExtension("x.TGA", {"tga"}));
}
