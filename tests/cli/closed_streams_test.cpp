// A run started with standard input, output or error closed: the files the
// program opens must never take those numbers.  Otherwise progress lines are
// written into a texture that got descriptor 1, and image bytes are read as
// answers from one that got descriptor 0.  Each case converts a batch of 300
// images on one thread and on eight and compares every texture with those of
// a run with all three streams open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

constexpr int kImages = 300;
const std::string kOld = "an older texture, kept on No";

std::string ImageName(int i) { return support::Numbered("img", i); }

// Pictures whose bytes are full of answer letters ("y", "a"): read as keys,
// they would say Yes or Always.
std::string Picture(int i) {
  return support::Tga(16, 16, [i](int x, int y) {
    const uint32_t letters[] = {'y', 'a', 'Y', 'A'};
    return support::Rgb(letters[(x + i) & 3], letters[(y + i) & 3], uint32_t(i & 255));
  });
}

// The palette and the batch in dir/imgs; with old textures when asked.
void MakeBatch(const TempDir& dir, bool oldTextures) {
  dir.Write("pal.act", support::RandomAct(21));
  for (int i = 0; i < kImages; ++i) {
    dir.Write("imgs/" + ImageName(i) + ".tga", Picture(i));
    if (oldTextures) dir.Write("imgs/" + ImageName(i) + ".wal", kOld);
  }
}

// Runs kaltex in dir through the shell with the redirections given.
RunResult RunWith(const TempDir& dir, const std::string& jobs, bool replace,
                  const std::string& redirections) {
  std::string command = "cd '" + dir.path() + "' && exec '" + KaltexBinary() +
                        "' -PALette pal.act -Folder imgs -Jobs " + jobs +
                        (replace ? " -Replace" : "") + " " + redirections;
  RunRequest request;
  request.program = "/bin/sh";
  request.args = {"-c", command};
  return RunProcess(request);
}

// The textures of a run with every stream open.
const std::vector<std::string>& ReferenceTextures() {
  static const std::vector<std::string> textures = [] {
    TempDir dir;
    MakeBatch(dir, false);
    RunResult run = RunWith(dir, "1", false, "");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<std::string> all;
    for (int i = 0; i < kImages; ++i) all.push_back(ReadFileBytes(dir / "imgs/" + ImageName(i) + ".wal"));
    return all;
  }();
  return textures;
}

struct ClosedCase {
  const char* name;
  const char* redirections;
  bool oldTextures;  // each image has a texture already
  bool replace;      // -Replace
};

// Without -Replace the old textures are asked about, and with standard input
// closed the answer is the one for the end of input: No, each kept.
const ClosedCase kCases[] = {
    {"OutputClosed", ">&-", false, false},
    {"ErrorClosed", "2>&-", false, false},
    {"AllClosed", ">&- 2>&- <&-", false, false},
    {"OutputClosedReplacing", ">&-", true, true},
    {"AllClosedReplacing", ">&- 2>&- <&-", true, true},
    {"InputClosedAnswersNo", "<&-", true, false},
    {"AllClosedAnswersNo", ">&- 2>&- <&-", true, false},
};

class ClosedStreams : public ::testing::TestWithParam<std::tuple<ClosedCase, const char*>> {};

TEST_P(ClosedStreams, EveryTextureIsWholeAndTheSameAsWithOpenStreams) {
  const ClosedCase& test = std::get<0>(GetParam());
  const std::string jobs = std::get<1>(GetParam());
  const std::vector<std::string>& reference = ReferenceTextures();
  ASSERT_EQ(reference.size(), size_t(kImages));
  TempDir dir;
  MakeBatch(dir, test.oldTextures);
  RunResult run = RunWith(dir, jobs, test.replace, test.redirections);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const bool kept = test.oldTextures && !test.replace;
  int wrong = 0;
  for (int i = 0; i < kImages; ++i) {
    const std::string texture = ReadFileBytes(dir / "imgs/" + ImageName(i) + ".wal");
    const std::string& expected = kept ? kOld : reference[size_t(i)];
    if (texture != expected) {
      ++wrong;
      ADD_FAILURE() << ImageName(i) << ".wal: " << texture.size() << " bytes, expected "
                    << expected.size() << (kept ? " (the old texture)" : "");
    }
    if (wrong >= 5) break;
  }
  for (const std::string& entry : ListNames(dir / "imgs")) {
    EXPECT_NE(entry[0], '.') << "temporary file left: " << entry;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClosedStreams, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values("1", "8")),
    [](const ::testing::TestParamInfo<ClosedStreams::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) + "_Jobs" + std::get<1>(info.param);
    });

}  // namespace
