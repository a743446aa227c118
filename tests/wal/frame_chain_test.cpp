// Texture names and next animation frames, on real folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "wal/wal.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

// Changes the working folder for one test and restores it.
struct InFolder {
  std::string saved;
  explicit InFolder(const std::string& folder) {
    char buffer[4096];
    saved = getcwd(buffer, sizeof buffer) ? buffer : "/";
    EXPECT_EQ(chdir(folder.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

struct Names {
  std::string texture;
  std::string next;
};

Names Find(const std::string& path) {
  Names n;
  n.texture = "stale";
  n.next = "stale";
  std::string folder, file;
  SplitPath(path, folder, file);
  FolderListings listings;
  FindNextFrame(path, folder, listings, n.texture, n.next);
  return n;
}

// The folder textures/e1u1 with the given files in a fresh temporary folder.
struct FrameFolder {
  TempDir dir;
  std::string root = dir.path() + "/textures/";
  explicit FrameFolder(const std::vector<std::string>& files) {
    dir.MakeDir("textures/e1u1");
    for (const auto& file : files) dir.Write("textures/e1u1/" + file, "x");
  }
  Names Frame(const std::string& name) const { return Find(root + "e1u1/" + name + ".wal"); }
};

TEST(FrameChain, TwoFramesLinkToEachOther) {
  FrameFolder f({"+0btn.tga", "+1btn.tga"});
  const Names first = f.Frame("+0btn");
  EXPECT_EQ(first.texture, "e1u1/+0btn");
  EXPECT_EQ(first.next, "e1u1/+1btn");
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
  EXPECT_EQ(names.next, c.next.empty() ? "" : "e1u1/" + c.next);
}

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
      return std::to_string(info.index) + "_" +
             support::TestName(c.frame + " next " + (c.next.empty() ? "none" : c.next));
    });

TEST(FrameChain, AFolderIsNoFrame) {
  FrameFolder f({"+0btn.tga"});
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

// However the path is spelled, the name comes from where the file really is:
// after the textures folder, with frames looked for beside the texture.
TEST(FrameChain, RelativePathsAreNamedFromTheirAbsolutePath) {
  TempDir dir;
  dir.Write("baseq2/textures/e1u1/+0btn.tga", "x");
  dir.Write("baseq2/textures/e1u1/+1btn.tga", "x");
  const std::string inside = dir.path() + "/baseq2/textures/e1u1";
  struct Spelling {
    std::string cwd;
    std::string path;
  };
  const Spelling spellings[] = {
      {dir.path() + "/baseq2", "textures/e1u1/+0btn.wal"},
      {dir.path() + "/baseq2", "./textures/./e1u1/+0btn.wal"},
      {inside, "+0btn.wal"},
      {inside, "./+0btn.wal"},
      {inside, "../e1u1/+0btn.wal"},
      {inside + "/..", "e1u1/+0btn.wal"},
      {"/", inside.substr(1) + "/+0btn.wal"},
      {dir.path(), inside + "/+0btn.wal"},
  };
  for (const Spelling& s : spellings) {
    InFolder here(s.cwd);
    const Names names = Find(s.path);
    EXPECT_EQ(names.texture, "e1u1/+0btn") << s.cwd << " " << s.path;
    EXPECT_EQ(names.next, "e1u1/+1btn") << s.cwd << " " << s.path;
  }
  InFolder here(inside);
  EXPECT_EQ(Find("./+1btn.wal").next, "e1u1/+0btn");
}

// Without a textures folder: the last folder and the file, also when the
// program runs inside that folder.
TEST(FrameChain, RelativePathWithoutTexturesFolderKeepsTheLastFolder) {
  TempDir dir;
  dir.Write("walls/+0brick.tga", "x");
  dir.Write("walls/+1brick.tga", "x");
  InFolder here(dir.path() + "/walls");
  const Names names = Find("+0brick.wal");
  EXPECT_EQ(names.texture, "walls/+0brick");
  EXPECT_EQ(names.next, "walls/+1brick");
}

struct NameCase {
  std::string path;
  std::string texture;
};

class TextureNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TextureNames, FromThePathText) {
  const Names names = Find(GetParam().path);
  EXPECT_EQ(names.texture, GetParam().texture);
  EXPECT_EQ(names.next, "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TextureNames,
    ::testing::Values(
        NameCase{"/q2/baseq2/textures/e1u1/+0btn.wal", "e1u1/+0btn"},
        NameCase{"/q2/baseq2/textures/e1u1/sub.d/+0btn.wal", "e1u1/sub.d/+0btn"},
        NameCase{"/q2/textures/old/textures/e2/wall.wal", "e2/wall"},  // the last one
        NameCase{"/q2/baseq2/Textures/e1u1/+0btn.wal", "e1u1/+0btn"},  // any letter case
        NameCase{"/q2/TEXTURES/e1u1/wall.wal", "e1u1/wall"},
        NameCase{"/q2/textures/wall.wal", "wall"},
        NameCase{"/q2/textures/e1/textures.wal", "e1/textures"},  // a file is no folder
        NameCase{"/q2/mytextures/e1/x.wal", "e1/x"},
        NameCase{"/q2/textures.old/e1/x.wal", "e1/x"},
        // Without a textures folder: last folder and file.
        NameCase{"/q2/wall.wal", "q2/wall"}, NameCase{"/wall.wal", "wall"},
        NameCase{"/tmp/kaltex-none/foo/wall.wal", "foo/wall"},
        NameCase{"/q2/walls.hi/brick.wal", "walls.hi/brick"},
        NameCase{"/nowhere/textures/e1/a.b.wal", "e1/a.b"},
        // ":" is a character like any other.
        NameCase{"/maps/C:/wall.wal", "C:/wall"}, NameCase{"/q2/textures:old/wall.wal", "textures:old/wall"},
        NameCase{"/q2/textures/e1:a/b:c.wal", "e1:a/b:c"},
        // "." and ".." and doubled "/" resolved as text.
        NameCase{"/q2/a/./b/../textures/e1/x.wal", "e1/x"},
        NameCase{"/q2/textures/e1/../e2/x.wal", "e2/x"},
        NameCase{"/q2/textures/e1/x/../../y.wal", "y"},
        NameCase{"//q2//textures//e1//x.wal", "e1/x"},
        NameCase{"/../../q2/wall.wal", "q2/wall"}),
    // "9_q2_wall_wal": case number and the path's letters and digits.
    [](const ::testing::TestParamInfo<NameCase>& info) {
      return std::to_string(info.index) + "_" + support::TestName(info.param.path);
    });

}  // namespace
