// Answers piped in ahead of the questions: however many arrive at once,
// each question takes the next answer in order, none is lost and none is
// made up.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

constexpr int kImages = 300;
const std::string kOld = "an older texture";

std::string Name(int i) { return support::Numbered("img", i); }

struct Script {
  const char* name;
  std::string between;  // bytes after each answer that answer nothing
};

class ScriptedAnswers : public ::testing::TestWithParam<Script> {};

// 150 "n" then 150 "y": the first 150 textures are kept, the last 150
// replaced, whatever stands between the answers (a line break, or so much
// that the answers come in many reads).
TEST_P(ScriptedAnswers, EachQuestionTakesTheNextAnswer) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  for (int i = 0; i < kImages; ++i) {
    dir.Write("imgs/" + Name(i) + ".tga", support::SolidTga(uint8_t(i), 40, 200));
    dir.Write("imgs/" + Name(i) + ".wal", kOld);
  }
  std::string answers;
  for (int i = 0; i < kImages; ++i) answers += (i < kImages / 2 ? "n" : "y") + GetParam().between;
  RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "imgs"}, dir.path(), answers);
  ASSERT_EQ(run.exitCode, 0) << run.out.substr(0, 2000);
  int wrong = 0;
  for (int i = 0; i < kImages && wrong < 5; ++i) {
    const bool kept = ReadFileBytes(dir / ("imgs/" + Name(i) + ".wal")) == kOld;
    if (kept != (i < kImages / 2)) {
      ++wrong;
      ADD_FAILURE() << Name(i) << ".wal " << (kept ? "kept despite y" : "replaced despite n");
    }
  }
  EXPECT_EQ(support::Count(run.out, "already exists, replace?"), size_t(kImages));
  EXPECT_NE(run.out.find("Converted 150 file(s)"), std::string::npos) << run.out.substr(run.out.size() - 300);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ScriptedAnswers,
    ::testing::Values(Script{"OnePerLine", "\n"}, Script{"Alone", ""},
                      Script{"ManyReadsApart", std::string(700, ' ') + "\n"}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

}  // namespace
