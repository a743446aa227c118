// Texture names and next animation frames, on real folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "wal/wal.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

// Checks which texture name and which next animation frame FindNextFrame derives from an image
// path. Find makes the call and returns both results as Names; FrameFolder puts real files on disk
// first, so that the search has something to match. The chain tests vary the files present, while
// the TextureNames cases vary only the path text and expect no next frame. One test also changes
// the working folder, which the whole process shares, and puts it back afterwards.
struct Names {
  std::string texture;
  std::string next;
};

Names Find(const std::string& path) {
  Names n;
  // Both results start with a wrong value, so a test that expects "" proves that the call cleared
  // the string and did not just leave it alone.
  n.texture = "stale";
  n.next = "stale";
  FindNextFrame(path, n.texture, n.next);
  return n;
}

// The folder textures/e1u1 with the given files in a fresh temporary folder.
struct FrameFolder {
  // Must stay declared before root: members are initialised in this order, and root is built from
  // dir.path().
  TempDir dir;
  std::string root = dir.path() + "/textures/";
  explicit FrameFolder(const std::vector<std::string>& files) {
    dir.MakeDir("textures/e1u1");
    for (const auto& file : files) dir.Write("textures/e1u1/" + file, "x");
  }
  // The .wal path is only a name to start from; most cases never create that file.
  Names Frame(const std::string& name) const { return Find(root + "e1u1/" + name + ".wal"); }
};

TEST(FrameChain, TwoFramesLinkToEachOther) {
  FrameFolder f({"+0btn.tga", "+1btn.tga"});
  const Names first = f.Frame("+0btn");
  EXPECT_EQ(first.texture, "e1u1/+0btn");
  EXPECT_EQ(first.next, "e1u1/+1btn");
  // Frame 1 looks for 2, finds none and falls back to frame 0, which closes the loop.
  EXPECT_EQ(f.Frame("+1btn").next, "e1u1/+0btn");  // nothing matches +2btn.*
}

struct ChainCase {
  std::vector<std::string> files;
  std::string frame;
  std::string next;  // "" = no next frame
};

class FrameChainCases : public ::testing::TestWithParam<ChainCase> {};

TEST_P(FrameChainCases, NextFrameFromWhatIsOnDisk) {
  const ChainCase c = GetParam();
  FrameFolder f(c.files);
  const Names names = f.Frame(c.frame);
  EXPECT_EQ(names.texture, "e1u1/" + c.frame);
  // The folder is put in front only when a frame is expected, since "no next frame" is a fully
  // empty string and not "e1u1/".
  EXPECT_EQ(names.next, c.next.empty() ? "" : "e1u1/" + c.next);
}

// The digit after "+" goes up by one and the rest of the name must match: "+12foo" looks for
// "+22foo", not "+13foo". When that is missing, frame 0 is tried, which may be the starting frame
// itself.
INSTANTIATE_TEST_SUITE_P(
    Files, FrameChainCases,
    ::testing::Values(
        ChainCase{{"+0btn.tga"}, "+0btn", "+0btn"},               // only frame 0: itself
        ChainCase{{"+9btn.tga"}, "+9btn", ""},                    // 9 -> 0, not there
        ChainCase{{"+9btn.tga", "+0btn.png"}, "+9btn", "+0btn"},  // 9 wraps to 0
        ChainCase{{"+3btn.tga"}, "+3btn", ""},                    // neither +4 nor +0
        ChainCase{{"+3btn.tga", "+0btn.bmp"}, "+3btn", "+0btn"},  // wrap-around
        ChainCase{{"+0btn.tga", "+1btn.wal"}, "+0btn", "+1btn"},  // any extension counts
        ChainCase{{"+0btn.tga", "+1btn.anything.x"}, "+0btn", "+1btn"},
        ChainCase{{"+0btn.tga", "+1btnx.tga", "+1bt.tga"}, "+0btn", "+0btn"},  // not the same base
        ChainCase{{"btn.tga", "+1btn.tga"}, "btn", ""},                      // not animated
        ChainCase{{"+abtn.tga", "+bbtn.tga", "+0btn.tga"}, "+abtn", ""},
        ChainCase{{"+.tga", "+0.tga"}, "+", ""},
        ChainCase{{"+12foo.tga", "+22foo.tga"}, "+12foo", "+22foo"},  // one digit only
        ChainCase{{"+0Btn.tga", "+1btn.tga"}, "+0Btn", "+0Btn"},      // names are case-sensitive
        ChainCase{{"+0btn.tga", "+1btn"}, "+0btn", "+1btn"},           // no extension at all
        ChainCase{{"+0a*b.tga", "+1aXb.tga"}, "+0a*b", "+0a*b"},       // "*" is a letter here
        ChainCase{{"+0a?b.tga", "+1a?b.tga"}, "+0a?b", "+1a?b"}),
    // "3_plus3btn_next_none": case number, frame, the next frame expected.
    [](const ::testing::TestParamInfo<ChainCase>& info) {
      const ChainCase& c = info.param;
      // The index keeps test names unique, since several cases share the same frame and result,
      // such as "+0btn" to "+1btn".
      return std::to_string(info.index) + "_" +
             support::TestName(c.frame + " next " + (c.next.empty() ? "none" : c.next));
    });

TEST(FrameChain, AFolderIsNoFrame) {
  FrameFolder f({"+0btn.tga"});
  // The folder's name would match as "+1btn" with an extension; being a folder it is passed over,
  // and the search falls back to frame 0.
  f.dir.MakeDir("textures/e1u1/+1btn.d");
  EXPECT_EQ(f.Frame("+0btn").next, "e1u1/+0btn");
}

TEST(FrameChain, RootedPathWithoutTexturesFolderKeepsTheLastFolder) {
  TempDir dir;
  dir.Write("foo/+0wall.tga", "x");
  dir.Write("foo/+1wall.png", "x");
  const Names names = Find(dir.path() + "/foo/+0wall.wal");
  EXPECT_EQ(names.texture, "foo/+0wall");
  EXPECT_EQ(names.next, "foo/+1wall");
}

// Changes the working folder for one test and restores it.
struct InFolder {
  std::string saved;
  explicit InFolder(const std::string& folder) {
    char buffer[4096];
    // If the current folder cannot be read, "/" is what the destructor returns to.
    saved = getcwd(buffer, sizeof buffer) ? buffer : "/";
    EXPECT_EQ(chdir(folder.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

TEST(FrameChain, RelativePathIsNamedWholeAndSearchedFromTheWorkingFolder) {
  TempDir dir;
  dir.Write("e1u1/+0btn.tga", "x");
  dir.Write("e1u1/+1btn.tga", "x");
  // Declared after dir, so it is destroyed first and the process has left the temporary folder
  // before dir goes.
  InFolder here(dir.path());
  const Names names = Find("e1u1/+0btn.wal");
  EXPECT_EQ(names.texture, "e1u1/+0btn");
  EXPECT_EQ(names.next, "e1u1/+1btn");
  // The leading "./" is part of the name and is carried over into the next frame.
  EXPECT_EQ(Find("./e1u1/+1btn.wal").next, "./e1u1/+0btn");
}

struct NameCase {
  std::string path;
  std::string texture;
};

class TextureNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TextureNames, FromThePathText) {
  const Names names = Find(GetParam().path);
  EXPECT_EQ(names.texture, GetParam().texture);
  // Even the "+0btn" paths give "", because no matching frame files are set up for them.
  EXPECT_EQ(names.next, "");
}

// The text after the last "/textures/" wins; otherwise the last folder and file remain, without a
// drive such as "C:". A relative path is kept whole, so "textures/e1/x.wal" keeps its "textures/".
// Only the final extension goes: "a.b.wal" gives "a.b".
INSTANTIATE_TEST_SUITE_P(
    Paths, TextureNames,
    ::testing::Values(
        NameCase{"C:/q2/baseq2/textures/e1u1/+0btn.wal", "e1u1/+0btn"},
        NameCase{"C:/q2/baseq2/textures/e1u1/sub.d/+0btn.wal", "e1u1/sub.d/+0btn"},
        NameCase{"C:/q2/textures/old/textures/e2/wall.wal", "e2/wall"},  // the last one
        // Without "/textures/" in that exact case: last folder and file.
        NameCase{"C:/q2/baseq2/Textures/e1u1/+0btn.wal", "e1u1/+0btn"},
        NameCase{"C:/q2/wall.wal", "q2/wall"}, NameCase{"C:/wall.wal", "wall"},
        NameCase{"C:wall.wal", "wall"}, NameCase{"C:q2/wall.wal", "q2/wall"},
        NameCase{"/tmp/kaltex-none/foo/wall.wal", "foo/wall"}, NameCase{"/wall.wal", "wall"},
        NameCase{"/nowhere/textures/e1/a.b.wal", "e1/a.b"},
        NameCase{"e1u1/+0btn.wal", "e1u1/+0btn"}, NameCase{"./wall.wal", "./wall"},
        NameCase{"walls.hi/brick.wal", "walls.hi/brick"}, NameCase{"textures/e1/x.wal", "textures/e1/x"}),
    // "9_wall_wal": case number and the path's letters and digits.
    [](const ::testing::TestParamInfo<NameCase>& info) {
      return std::to_string(info.index) + "_" + support::TestName(info.param.path);
    });

}  // namespace
