// The frame chains of a large folder of frames, from one listing of the
// folder: the ones the chain rule gives.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/frame_sets.h"
#include "support/harness.h"
#include "wal/wal.h"

using namespace kaltex;

namespace {

using support::FrameSet;
using support::MakeFrameSet;
using support::RegularFiles;
using support::RuleNext;
using support::StemOf;

// Looks up the next frame of every image in a folder made by MakeFrameSet and compares it with
// RuleNext, which works from the set of file names alone. One FolderListings serves all the calls
// and must end up holding a single listing.
TEST(FrameChainFolder, ManyFramesFollowTheRuleWithTheFolderReadOnce) {
  TempDir dir;
  const FrameSet set = MakeFrameSet(1200);
  for (const std::string& file : set.images) dir.Write("textures/e1u1/" + file, "x");
  for (const std::string& file : set.others) dir.Write("textures/e1u1/" + file, "x");
  for (const std::string& folder : set.folders) dir.MakeDir("textures/e1u1/" + folder);
  const std::set<std::string> files = RegularFiles(set);

  FolderListings listings;
  size_t chained = 0;
  for (const std::string& image : set.images) {
    const std::string stem = StemOf(image);
    const std::string path = dir / ("textures/e1u1/" + stem + ".wal");
    // Starting from "stale" shows up a call that leaves an output unset, above all next, which
    // must become empty when no frame follows.
    std::string texture = "stale", next = "stale";
    FindNextFrame(path, dir / "textures/e1u1", listings, texture, next);
    const std::string expected = RuleNext(files, stem);
    EXPECT_EQ(texture, "e1u1/" + stem);
    EXPECT_EQ(next, expected.empty() ? "" : "e1u1/" + expected) << image;
    if (!expected.empty()) ++chained;
  }
  // Guards against a set with hardly any chains, where empty names would match empty names.
  EXPECT_GT(chained, set.images.size() / 2);  // most of them are frames
  EXPECT_EQ(listings.Count(), 1u);
}

}  // namespace
