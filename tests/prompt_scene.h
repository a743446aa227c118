// A work folder for the overwrite-prompt tests: pal.act and tex/<name>.png
// for each name, every one with an existing tex/<name>.wal holding kOld.
#pragma once
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace prompt_scene {

const std::string kOld = "OLD TEXTURE";

inline std::string Palette() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += std::string{char(i), char(i), char(255 - i)};
  return bytes;
}

inline void WritePng(const std::string& path) {
  FIBITMAP* bitmap = FreeImage_Allocate(16, 16, 24);
  ASSERT_NE(bitmap, nullptr);
  bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  ASSERT_TRUE(saved);
}

// How many times piece occurs in text.
inline size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

struct Scene {
  TempDir dir;
  explicit Scene(const std::vector<std::string>& names) {
    dir.Write("pal.act", Palette());
    dir.MakeDir("tex");
    for (const std::string& name : names) {
      WritePng(dir / ("tex/" + name + ".png"));
      dir.Write("tex/" + name + ".wal", kOld);
    }
  }
  bool Kept(const std::string& name) const {
    return ReadFileBytes(dir / ("tex/" + name + ".wal")) == kOld;
  }
  bool Replaced(const std::string& name) const {
    std::string bytes = ReadFileBytes(dir / ("tex/" + name + ".wal"));
    return bytes.size() == 100 + 256 + 64 + 16 + 4;  // a 16 x 16 texture
  }
};

}  // namespace prompt_scene
