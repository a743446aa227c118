// The overwrite prompt on a real terminal: drawn where the cursor stood,
// answered by one key without echo, then wiped (blanks for its length plus
// one) with the cursor put back where the prompt began.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/prompt_scene.h"

namespace {

using prompt_scene::Count;

using std::chrono::milliseconds;

using TerminalScene = prompt_scene::Scene;


// Waits for text, answering every cursor query on the way as a terminal
// would, with the cursor at row 9, column 1.
bool WaitAnswering(PtySession& pty, const std::string& text, size_t& answered) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    bool found = pty.WaitFor(text, milliseconds(100));
    size_t queries = Count(pty.Output(), "\x1b[6n");
    for (; answered < queries; ++answered) pty.Send("\x1b[9;1R");
    if (found) return true;
  }
  return false;
}

// The cursor move written just before text: "\x1b[r;cH".
std::string MoveBefore(const std::string& output, size_t textAt) {
  size_t start = output.rfind("\x1b[", textAt);
  if (start == std::string::npos) return "";
  std::string move = output.substr(start, textAt - start);
  return move.back() == 'H' ? move : "";
}

TEST(PromptTerminal, DrawnAtTheCursorThenWipedAndCursorPutBack) {
  TerminalScene scene({"a"});
  PtySession pty({"-PALette", "pal.act", "-Folder", "tex"}, scene.dir.path());
  const std::string prompt = "\"tex/a.wal\" already exists, replace? [Yes/No/Always/Skip all]";
  size_t answered = 0;
  ASSERT_TRUE(WaitAnswering(pty, prompt, answered)) << pty.Output();
  pty.Drain(milliseconds(200));
  pty.Send("y");
  ASSERT_TRUE(WaitAnswering(pty, "Writing tex/a.wal...", answered)) << pty.Output();
  EXPECT_EQ(pty.WaitExit(), 0);

  const std::string& out = pty.Output();
  size_t promptAt = out.find(prompt);
  std::string move = MoveBefore(out, promptAt);
  ASSERT_FALSE(move.empty()) << out;
  EXPECT_NE(move.find(";1H"), std::string::npos) << "prompt begins in column 1";
  // After the key: back to the start, blanks for the prompt plus one, back again.
  std::string wipe = move + std::string(prompt.size() + 1, ' ') + move;
  EXPECT_EQ(out.compare(promptAt + prompt.size(), wipe.size(), wipe), 0)
      << out.substr(promptAt);
  // The answer is not echoed and the writer's line comes right after the wipe.
  EXPECT_EQ(out.compare(promptAt + prompt.size() + wipe.size(), 20, "Writing tex/a.wal..."), 0)
      << out.substr(promptAt);
  EXPECT_FALSE(scene.Kept("a"));
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
}

// Enter, Escape, an arrow key, a function key and digits leave the prompt
// waiting; a capital S answers Skip all, which then holds for the next file.
TEST(PromptTerminal, IgnoredKeysThenSkipAll) {
  TerminalScene scene({"a", "b"});
  PtySession pty({"-PALette", "pal.act", "-Folder", "tex"}, scene.dir.path());
  size_t answered = 0;
  ASSERT_TRUE(WaitAnswering(pty, "Skip all]", answered)) << pty.Output();
  pty.Send("\r");
  pty.Send("\x1b[A");
  pty.Send("\x1bOP");
  pty.Send("07");
  pty.Drain(milliseconds(300));
  pty.Send("\x1b");
  pty.Drain(milliseconds(300));
  // Still waiting: no wipe yet, the run has not gone on.
  EXPECT_EQ(pty.Output().find("Converted"), std::string::npos) << pty.Output();
  EXPECT_EQ(Count(pty.Output(), "Skip all]"), 1u);
  pty.Send("S");
  ASSERT_TRUE(WaitAnswering(pty, "Converted 0 file(s)", answered)) << pty.Output();
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(Count(pty.Output(), "Skip all]"), 1u) << pty.Output();
  EXPECT_TRUE(scene.Kept("a"));
  EXPECT_TRUE(scene.Kept("b"));
}

// While a question waits, every image before it is written whole and shown,
// and no image after it is written, however far ahead the others were
// prepared.
TEST(PromptTerminal, QuestionWaitsWithEarlierImagesDoneAndLaterOnesUnwritten) {
  TerminalScene scene({"m"});
  const std::string before = "abcdefghijkl", after = "nopqrstuvwxyz";
  for (char name : before + after) support::WritePng(scene.dir / ("tex/" + std::string(1, name) + ".png"));
  PtySession pty({"-PALette", "pal.act", "-Folder", "tex", "-Jobs", "4"}, scene.dir.path());
  size_t answered = 0;
  ASSERT_TRUE(WaitAnswering(pty, "\"tex/m.wal\" already exists", answered)) << pty.Output();
  pty.Drain(milliseconds(300));
  for (char name : before) {
    const std::string wal = "tex/" + std::string(1, name) + ".wal";
    EXPECT_TRUE(scene.Replaced(std::string(1, name))) << wal;
    EXPECT_NE(pty.Output().find("Writing " + wal + "..."), std::string::npos) << wal;
  }
  for (char name : after) {
    EXPECT_FALSE(PathExists(scene.dir / ("tex/" + std::string(1, name) + ".wal"))) << name;
  }
  for (const std::string& entry : ListNames(scene.dir / "tex")) EXPECT_NE(entry[0], '.') << entry;
  EXPECT_TRUE(scene.Kept("m"));
  pty.Send("y");
  ASSERT_TRUE(WaitAnswering(pty, "Converted 26 file(s)", answered)) << pty.Output();
  EXPECT_EQ(pty.WaitExit(), 0);
  for (char name : before + "m" + after) EXPECT_TRUE(scene.Replaced(std::string(1, name))) << name;
}

// Ctrl-C while the question waits: the run ends at once, the file is kept,
// no temporary file is left and the terminal is given back as it was.
TEST(PromptTerminal, InterruptAtTheQuestionKeepsTheFile) {
  TerminalScene scene({"a"});
  PtySession pty({"-PALette", "pal.act", "-Folder", "tex"}, scene.dir.path());
  size_t answered = 0;
  ASSERT_TRUE(WaitAnswering(pty, "Skip all]", answered)) << pty.Output();
  pty.Interrupt();
  EXPECT_EQ(pty.WaitExit(), 130);
  EXPECT_TRUE(scene.Kept("a"));
  EXPECT_EQ(ListNames(scene.dir / "tex"), (std::vector<std::string>{"a.png", "a.wal"}));
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
}

}  // namespace
