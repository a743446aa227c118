// The texture names of a map as they are collected from its file, whatever
// its format (sources-internal).
#pragma once
#include <string>
#include <unordered_set>

#include "sources/sources.h"

namespace kaltex {

// Collects the distinct safe names, in the order they are added; each
// unsafe name (absolute, with a drive or a ".." component) is noted once.  A
// "\\" in a name separates folders, as it does in the game, and names that
// spell one path are one name ("e1u1//wall", "./e1u1/wall" and
// "e1u1/./wall" are all "e1u1/wall").
class TextureCollector {
 public:
  void Add(const std::string& name);
  BspTextures Take() { return std::move(result_); }

 private:
  BspTextures result_;
  std::unordered_set<std::string> listed_;
  std::unordered_set<std::string> skipped_;
};

}  // namespace kaltex
