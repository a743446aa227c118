// Escape sequences from a terminal (a key, a report, a title string) are one
// key without a character, whatever their length and however the terminal
// cuts them up: their letters never answer a question.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/prompt_scene.h"

namespace {

using std::chrono::milliseconds;

struct Sequence {
  const char* name;
  std::vector<std::string> pieces;  // sent one after another, a pause between
};

// Waits for text, answering every cursor query on the way with row 9,
// column 1, as a terminal would.
bool WaitAnswering(PtySession& pty, const std::string& text, size_t& answered) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    bool found = pty.WaitFor(text, milliseconds(100));
    size_t queries = prompt_scene::Count(pty.Output(), "\x1b[6n");
    for (; answered < queries; ++answered) pty.Send("\x1b[9;1R");
    if (found) return true;
  }
  return false;
}

class EscapeSequenceKeys : public ::testing::TestWithParam<Sequence> {};

// At the first of three questions the sequence comes in, then "n" three
// times: every file is kept.  Read as letters, the sequences would answer
// "a" (Always) or "y" and replace them.
TEST_P(EscapeSequenceKeys, AreNoAnswer) {
  prompt_scene::Scene scene({"a", "b", "c"});
  PtySession pty({"-PALette", "pal.act", "-Folder", "tex"}, scene.dir.path());
  size_t answered = 0;
  ASSERT_TRUE(WaitAnswering(pty, "\"tex/a.wal\" already exists", answered)) << pty.Output();
  pty.Drain(milliseconds(100));
  for (const std::string& piece : GetParam().pieces) {
    pty.Send(piece);
    pty.Drain(milliseconds(150));
  }
  // Still at the first question.
  EXPECT_EQ(pty.Output().find("tex/b.wal"), std::string::npos) << pty.Output();
  pty.Send("n");
  ASSERT_TRUE(WaitAnswering(pty, "\"tex/b.wal\" already exists", answered)) << pty.Output();
  pty.Send("n");
  ASSERT_TRUE(WaitAnswering(pty, "\"tex/c.wal\" already exists", answered)) << pty.Output();
  pty.Send("n");
  ASSERT_TRUE(WaitAnswering(pty, "Converted 0 file(s)", answered)) << pty.Output();
  EXPECT_EQ(pty.WaitExit(), 0);
  for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(scene.Kept(name)) << name;
}

const std::string kEsc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Terminal, EscapeSequenceKeys,
    ::testing::Values(
        // A cursor key with a hundred parameter digits.
        Sequence{"LongControlSequence", {kEsc + "[" + std::string(100, '1') + "A"}},
        // A window title, ended by BEL and by ST.
        Sequence{"TitleEndedByBell", {kEsc + "]0;yay\a"}},
        Sequence{"TitleEndedByStringTerminator", {kEsc + "]0;yay" + kEsc + "\\"}},
        // A device control string of 5,000 bytes full of answer letters.
        Sequence{"LongDeviceControlString", {kEsc + "P" + std::string(5000, 'a') + kEsc + "\\"}},
        // A title that the terminal delivers in three pieces, with pauses
        // longer than a lone Escape key is waited for.
        Sequence{"TitleInPieces", {kEsc + "]0;ya", "aa", "y\a"}},
        Sequence{"ControlSequenceInPieces", {kEsc + "[" + std::string(40, '1'), std::string(40, '2') + "A"}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

}  // namespace
