// The name of the texture an image is converted to: ".wal" in place of the
// file name's extension, or added to a file name without one.
#include <gtest/gtest.h>

#include <utility>

#include "wal/wal.h"

using namespace kaltex;

namespace {

TEST(WalOutputName, OutputNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Tex.Old.TGA", "Tex.Old.wal"},
      {"base1/floor_1.TGA", "base1/floor_1.wal"},
      {"walls.hi/brick.png", "walls.hi/brick.wal"},
      {"./wall.png", "./wall.wal"},
      {"walls.hi/brick", "walls.hi/brick.wal"},      // no "." in the file name
      {"walls.hi\\brick", "walls.wal"},            // "\" is part of a file name
      {"maps.v2\\rock.jpeg", "maps.v2\\rock.wal"},
      {"plain", "plain.wal"},
      {"./.hidden.bmp", "./.hidden.wal"},
      {"trailing.", "trailing.wal"},
  };
  for (const auto& [entry, expected] : cases) EXPECT_EQ(OutputNameFor(entry), expected) << entry;
}

}  // namespace
