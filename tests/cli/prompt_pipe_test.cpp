// The overwrite prompt through the real program with keys on a pipe: each
// answer key, capitals, ignored keys, keys typed ahead, end of input, the
// standing answers and the flags that decide without asking.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/prompt_scene.h"

namespace {

using prompt_scene::Count;

using prompt_scene::kOld;
using prompt_scene::WritePng;
const std::string kChoices = "? [Yes/No/Always/Skip all]";

std::string Question(const std::string& target) {
  return "\"" + target + "\" already exists, replace" + kChoices;
}


// The shared scene, run with keys on standard input.
struct Scene : prompt_scene::Scene {
  explicit Scene(const std::vector<std::string>& names) : prompt_scene::Scene(names) {}
  RunResult Run(const std::string& keys, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "tex"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunKaltex(args, dir.path(), keys, std::chrono::seconds(20));
  }
};

struct KeyCase {
  const char* name;
  const char* keys;
  bool replaced;
};

class PromptKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PromptKeys, OneQuestionAnsweredByTheKeys) {
  const KeyCase& c = GetParam();
  Scene scene({"a"});
  RunResult run = scene.Run(c.keys);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Through a pipe the prompt is written as it is and ended by a line break.
  EXPECT_EQ(Count(run.out, Question("tex/a.wal") + "\n"), 1u) << run.out;
  EXPECT_EQ(run.out.find("\x1b"), std::string::npos);
  EXPECT_EQ(scene.Replaced("a"), c.replaced) << run.out;
  EXPECT_EQ(scene.Kept("a"), !c.replaced) << run.out;
  EXPECT_EQ(run.out.find("Writing tex/a.wal...") != std::string::npos, c.replaced) << run.out;
  EXPECT_NE(run.out.find(c.replaced ? "Converted 1 file(s)" : "Converted 0 file(s)"),
            std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PromptKeys,
    ::testing::Values(KeyCase{"y", "y", true}, KeyCase{"Y", "Y", true},
                      KeyCase{"n", "n", false}, KeyCase{"N", "N", false},
                      KeyCase{"a", "a", true}, KeyCase{"A", "A", true},
                      KeyCase{"s", "s", false}, KeyCase{"S", "S", false},
                      // Enter, Escape, an arrow's bytes, digits, other letters, a tab
                      // and a space are ignored; the first answer key decides.
                      KeyCase{"IgnoredThenYes", "\r\n\x1b[A0159xqz \t\x7fy", true},
                      KeyCase{"IgnoredThenNo", "\r\x1b" "123bN", false},
                      KeyCase{"FirstAnswerWins", "ny", false},
                      // Only ignored keys, then end of input: No.
                      KeyCase{"IgnoredThenEnd", "\r\x1b" "42", false},
                      KeyCase{"NoKeysAtAll", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys waiting on the input before the question appears answer it, in order.
TEST(PromptPipe, KeysTypedAheadAnswerLaterQuestions) {
  Scene scene({"a", "b", "c"});
  RunResult run = scene.Run("nYx\rn");
  EXPECT_EQ(Count(run.out, kChoices), 3u) << run.out;
  EXPECT_TRUE(scene.Kept("a"));
  EXPECT_TRUE(scene.Replaced("b"));
  EXPECT_TRUE(scene.Kept("c"));
}

TEST(PromptPipe, AlwaysReplacesEveryLaterTargetWithoutAsking) {
  Scene scene({"a", "b", "c"});
  RunResult run = scene.Run("a");
  EXPECT_EQ(Count(run.out, kChoices), 1u) << run.out;
  for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(scene.Replaced(name)) << name;
}

TEST(PromptPipe, SkipAllKeepsEveryLaterTargetWithoutAsking) {
  Scene scene({"a", "b", "c"});
  WritePng(scene.dir / "tex/new.png");
  RunResult run = scene.Run("yS");
  EXPECT_EQ(Count(run.out, kChoices), 2u) << run.out;
  EXPECT_TRUE(scene.Replaced("a"));
  EXPECT_TRUE(scene.Kept("b"));
  EXPECT_TRUE(scene.Kept("c"));
  // A target that does not exist yet is still written.
  EXPECT_TRUE(PathExists(scene.dir / "tex/new.wal"));
}

// End of input answers No once per question, sets no standing answer and
// never hangs the run.
TEST(PromptPipe, EndOfInputAnswersNoToEveryQuestion) {
  Scene scene({"a", "b"});
  RunResult run = scene.Run("y");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, kChoices), 2u) << run.out;
  EXPECT_TRUE(scene.Replaced("a"));
  EXPECT_TRUE(scene.Kept("b"));
}

struct FlagCase {
  const char* name;
  std::vector<std::string> flags;
  bool replaced;
};

class PromptFlags : public ::testing::TestWithParam<FlagCase> {};

// Standing answers from the command line decide without a question; the
// skip flag wins over the replace flag.
TEST_P(PromptFlags, NoQuestion) {
  const FlagCase& c = GetParam();
  Scene scene({"a"});
  RunResult run = scene.Run("y", c.flags);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(Count(run.out, kChoices), 0u) << run.out;
  EXPECT_EQ(scene.Replaced("a"), c.replaced);
  EXPECT_EQ(scene.Kept("a"), !c.replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PromptFlags,
    ::testing::Values(FlagCase{"Replace", {"-Replace"}, true},
                      FlagCase{"Skip", {"-SKip"}, false},
                      FlagCase{"SkipAndReplace", {"-Replace", "-SKip"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PromptPipe, AbsentTargetIsWrittenWithoutAQuestion) {
  Scene scene({});
  WritePng(scene.dir / "tex/fresh.png");
  RunResult run = scene.Run("", {"-SKip"});
  EXPECT_EQ(Count(run.out, kChoices), 0u) << run.out;
  EXPECT_TRUE(scene.Replaced("fresh"));
}

// A hidden .wal is a file like any other: the writer's rename would destroy
// it, so it is asked about, and -SKip keeps it.
TEST(PromptPipe, HiddenTargetIsAskedAboutAndKeptBySkip) {
  Scene scene({".h"});
  RunResult asked = scene.Run("n");
  EXPECT_EQ(Count(asked.out, Question("tex/.h.wal")), 1u) << asked.out;
  EXPECT_TRUE(scene.Kept(".h"));
  RunResult skipped = scene.Run("", {"-SKip"});
  EXPECT_EQ(Count(skipped.out, kChoices), 0u) << skipped.out;
  EXPECT_TRUE(scene.Kept(".h"));
  RunResult replaced = scene.Run("y");
  EXPECT_TRUE(scene.Replaced(".h")) << replaced.out;
}

// A folder where the texture should go is no file to ask about; the writer
// reports that it cannot write, and the folder stays.
TEST(PromptPipe, FolderAtTargetIsNotAskedAbout) {
  Scene scene({});
  WritePng(scene.dir / "tex/d.png");
  scene.dir.Write("tex/d.wal/inside.txt", "keep");
  RunResult run = scene.Run("y");
  EXPECT_EQ(Count(run.out, kChoices), 0u) << run.out;
  EXPECT_EQ(ReadFileBytes(scene.dir / "tex/d.wal/inside.txt"), "keep");
}

// The .dat question comes first; its standing answer decides every .wal.
TEST(PromptPipe, StandingAnswerAtTheTableQuestionDecidesTheTextures) {
  for (const char* key : {"s", "A"}) {
    Scene scene({"a", "b"});
    scene.dir.Write("table.dat", "not a table");
    RunResult run = scene.Run(key, {"-LookUp", "table.dat", "-Set16"});
    EXPECT_EQ(Count(run.out, kChoices), 1u) << run.out;
    bool always = std::string(key) == "A";
    // The line is printed only when the table is written, after the answer.
    EXPECT_EQ(run.out.find(Question("table.dat") + "\nWriting conversion table...\n") !=
                  std::string::npos,
              always)
        << run.out;
    EXPECT_EQ(Count(run.out, "Writing conversion table..."), always ? 1u : 0u) << run.out;
    EXPECT_EQ(ReadFileBytes(scene.dir / "table.dat").size(), always ? 65536u : 11u) << key;
    EXPECT_EQ(scene.Replaced("a"), always) << key;
    EXPECT_EQ(scene.Replaced("b"), always) << key;
  }
}

}  // namespace
