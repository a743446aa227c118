// A large folder of frames through the program: the frame chains written
// are the ones the chain rule gives.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/fixtures.h"
#include "support/frame_sets.h"
#include "support/harness.h"

namespace {

using support::FrameSet;
using support::MakeFrameSet;
using support::RegularFiles;
using support::RuleNext;
using support::StemOf;

// The program on a generated folder of frames: every header's name and next
// frame are the rule's, written in one run that sees its own .wal files
// appear beside the images.
TEST(FrameChainRun, GeneratedFolderOfFramesKeepsItsChains) {
  TempDir dir;
  const FrameSet set = MakeFrameSet(96);
  const std::string tga = support::SolidTga(40, 80, 120);
  for (const std::string& file : set.images) dir.Write("textures/e1u1/" + file, tga);
  for (const std::string& file : set.others) dir.Write("textures/e1u1/" + file, "x");
  for (const std::string& folder : set.folders) dir.MakeDir("textures/e1u1/" + folder);
  dir.Write("pal.act", support::DistinctAct());
  const std::set<std::string> files = RegularFiles(set);

  const RunResult run =
      RunKaltex({"-PALette", "pal.act", "-Folder", "textures/e1u1"}, dir.path(), "",
                std::chrono::seconds(240));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  size_t chained = 0;
  for (const std::string& image : set.images) {
    const std::string stem = StemOf(image);
    const support::WalFile wal = support::ReadWal(dir / ("textures/e1u1/" + stem + ".wal"));
    ASSERT_TRUE(wal.valid) << image;
    const std::string expected = RuleNext(files, stem);
    EXPECT_EQ(wal.name, "e1u1/" + stem);
    EXPECT_EQ(wal.next, expected.empty() ? "" : "e1u1/" + expected) << image;
    const std::string line = "Writing textures/e1u1/" + stem + ".wal...\n";
    const size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << image;
    const std::string after = run.out.substr(at + line.size());
    const std::string shown = "Next frame: e1u1/" + expected + "\n";
    EXPECT_EQ(after.compare(0, shown.size(), shown) == 0, !expected.empty()) << image;
    if (!expected.empty()) ++chained;
  }
  EXPECT_GT(chained, set.images.size() / 2);
  EXPECT_NE(run.out.find("Converted " + std::to_string(set.images.size()) + " file(s)"),
            std::string::npos)
      << run.out;
}

}  // namespace
