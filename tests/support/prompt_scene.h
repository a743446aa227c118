// A work folder for the overwrite-prompt tests: pal.act and tex/<name>.png
// for each name, every one with an existing tex/<name>.wal holding kOld.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace prompt_scene {

const std::string kOld = "OLD TEXTURE";

using support::Count;
using support::WritePng;

struct Scene {
  TempDir dir;
  explicit Scene(const std::vector<std::string>& names) {
    dir.Write("pal.act", support::DistinctAct());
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
