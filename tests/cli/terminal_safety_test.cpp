// The real program on a real pseudo-terminal: it leaves the terminal's modes
// as they were through a pipe, ends on its own after Ctrl-Z and bg, shows its
// question on standard error when the output goes to a file, and wipes a
// question that wrapped, scrolled the screen or saw the window resized.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/prompt_scene.h"

namespace {

using namespace std::chrono_literals;
using prompt_scene::Scene;

const std::string kQuestion = "\"tex/a.wal\" already exists, replace? [Yes/No/Always/Skip all]";

std::string KaltexCommand(const std::vector<std::string>& args) {
  std::string command = ShellQuoted(KaltexBinary());
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  return command;
}

// Through a pipe and into a file, with a question answered on the terminal:
// every terminal setting is the same after the run as before it.
TEST(TerminalSafety, PipeAndFileLeaveTheTerminalModesAsTheyWere) {
  for (const char* redirect : {" | cat", " > log.txt"}) {
    Scene scene({"a"});
    std::string run = KaltexCommand({"-PALette", "pal.act", "-Folder", "tex"}) + redirect;
    std::string script = "stty -a > before.txt; " + run + "; echo EXIT=$?; stty -a > after.txt";
    PtySession pty({"-c", script}, scene.dir.path(), 80, 24, "C.UTF-8", "/bin/sh");
    // The question reaches the screen either way (through cat, or on
    // standard error beside a file).
    ASSERT_TRUE(pty.WaitFor(kQuestion)) << redirect << "\n" << pty.Output();
    pty.Send("y");
    ASSERT_TRUE(pty.WaitFor("EXIT=0")) << redirect << "\n" << pty.Output();
    EXPECT_EQ(pty.WaitExit(), 0);
    std::string before = ReadFileBytes(scene.dir / "before.txt");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(ReadFileBytes(scene.dir / "after.txt"), before) << redirect;
    EXPECT_TRUE(scene.Replaced("a")) << redirect;
  }
}

// Output to a file: the question shows on standard error, and the log holds
// it as well, followed by the run's next lines.
TEST(TerminalSafety, QuestionGoesToStandardErrorWhenTheOutputIsAFile) {
  Scene scene({"a", "b"});
  std::string script =
      KaltexCommand({"-PALette", "pal.act", "-Folder", "tex"}) + " > log.txt; echo EXIT=$?";
  PtySession pty({"-c", script}, scene.dir.path(), 80, 24, "C.UTF-8", "/bin/sh");
  ASSERT_TRUE(pty.WaitFor(kQuestion)) << pty.Output();
  EXPECT_EQ(pty.Output().find("Writing"), std::string::npos) << "only the question is on screen";
  pty.Send("n");
  ASSERT_TRUE(pty.WaitFor("\"tex/b.wal\" already exists")) << pty.Output();
  pty.Send("y");
  ASSERT_TRUE(pty.WaitFor("EXIT=0")) << pty.Output();
  std::string log = ReadFileBytes(scene.dir / "log.txt");
  EXPECT_NE(log.find(kQuestion + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Writing tex/b.wal..."), std::string::npos) << log;
  EXPECT_EQ(log.find("\x1b["), std::string::npos) << "no escape sequence in a file";
  EXPECT_TRUE(scene.Kept("a"));
  EXPECT_TRUE(scene.Replaced("b"));
}

// Ctrl-Z in the middle of a batch, then bg: the run finishes in the
// background by itself and the shell sees it end, not stop again.
TEST(TerminalSafety, StoppedAndSentToTheBackgroundItEndsOnItsOwn) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.MakeDir("tex");
  {
    FIBITMAP* bitmap = FreeImage_Allocate(512, 512, 24);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(FreeImage_Save(FIF_TARGA, bitmap, (dir / "tex/t000.tga").c_str(), 0));
    FreeImage_Unload(bitmap);
  }
  for (int i = 1; i < 60; ++i) {
    const std::string name = support::Numbered("tex/t", i) + ".tga";
    ASSERT_EQ(link((dir / "tex/t000.tga").c_str(), (dir / name).c_str()), 0);
  }
  PtySession pty({"--norc", "--noprofile", "-i"}, dir.path(), 100, 24, "C.UTF-8", "/bin/bash");
  pty.Send("PS1='$ '; stty -a > before.txt\n");
  pty.Send(KaltexCommand({"-PALette", "pal.act", "-Folder", "tex"}) + "\n");
  ASSERT_TRUE(pty.WaitFor("Writing tex/t001.wal")) << pty.Output();
  pty.Send("\x1a");  // Ctrl-Z
  ASSERT_TRUE(pty.WaitFor("Stopped")) << pty.Output();
  size_t stoppedAt = pty.Output().rfind("Stopped");
  pty.Send("bg\n");
  pty.Send("wait; echo \"DONE=$?\"; stty -a > after.txt; exit\n");
  ASSERT_TRUE(pty.WaitFor("DONE=0", 60s)) << pty.Output().substr(stoppedAt);
  EXPECT_EQ(pty.Output().find("Stopped", stoppedAt + 1), std::string::npos)
      << pty.Output().substr(stoppedAt);
  EXPECT_NE(pty.Output().find("Converted 60 file(s)"), std::string::npos);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes(dir / "after.txt"), ReadFileBytes(dir / "before.txt"));
  EXPECT_TRUE(PathExists(dir / "tex/t059.wal"));
}

// ---------------------------------------------------------------------------
// A small screen: enough of a terminal to draw what the program writes, to
// answer its cursor queries, and to be resized the way xterm is (lines cut,
// not wrapped anew).
// ---------------------------------------------------------------------------

class Screen {
 public:
  Screen(int columns, int rows) : columns_(columns), rows_(rows), lines_(rows, Blank(columns)) {}

  // Draws bytes; returns the replies a terminal would send (cursor reports).
  std::string Feed(const std::string& bytes) {
    std::string replies;
    for (char c : bytes) {
      if (!escape_.empty()) {
        escape_ += c;
        if (escape_.size() == 2 && c != '[') {
          escape_.clear();
        } else if (escape_.size() > 2 && c >= 0x40 && c <= 0x7e) {
          replies += Sequence(escape_);
          escape_.clear();
        }
      } else if (c == '\x1b') {
        escape_ = "\x1b";
      } else if (c == '\r') {
        column_ = 0;
        wrapPending_ = false;
      } else if (c == '\n') {
        LineFeed();
      } else if (static_cast<unsigned char>(c) >= 32) {
        Put(c);
      }
    }
    return replies;
  }

  void Resize(int columns, int rows) {
    for (std::string& line : lines_) line.resize(columns, ' ');
    while (static_cast<int>(lines_.size()) > rows) {
      lines_.erase(lines_.begin());
      --row_;
    }
    while (static_cast<int>(lines_.size()) < rows) lines_.push_back(Blank(columns));
    columns_ = columns;
    rows_ = rows;
    if (row_ < 0) row_ = 0;
    if (column_ >= columns_) column_ = columns_ - 1;
    wrapPending_ = false;
  }

  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "|\n";
    return text;
  }
  bool Shows(const std::string& piece) const {
    for (const std::string& line : lines_) {
      if (line.find(piece) != std::string::npos) return true;
    }
    return false;
  }
  int Row() const { return row_ + 1; }

 private:
  static std::string Blank(int columns) { return std::string(columns, ' '); }

  void LineFeed() {
    wrapPending_ = false;
    if (row_ + 1 < rows_) {
      ++row_;
    } else {
      lines_.erase(lines_.begin());
      lines_.push_back(Blank(columns_));
    }
  }

  void Put(char c) {
    if (wrapPending_) {
      column_ = 0;
      LineFeed();
    }
    lines_[row_][column_] = c;
    if (column_ + 1 < columns_) {
      ++column_;
    } else {
      wrapPending_ = true;
    }
  }

  std::string Sequence(const std::string& sequence) {
    char final = sequence.back();
    std::string body = sequence.substr(2, sequence.size() - 3);
    int a = 0, b = 0;
    size_t semicolon = body.find(';');
    if (!body.empty() && body[0] != '?') a = std::atoi(body.c_str());
    if (semicolon != std::string::npos) b = std::atoi(body.c_str() + semicolon + 1);
    wrapPending_ = false;
    switch (final) {
      case 'n':
        if (a == 6) return "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
        break;
      case 'H':
        row_ = Clamp((a ? a : 1) - 1, rows_);
        column_ = Clamp((b ? b : 1) - 1, columns_);
        break;
      case 'A': row_ = Clamp(row_ - (a ? a : 1), rows_); break;
      case 'B': row_ = Clamp(row_ + (a ? a : 1), rows_); break;
      case 'G': column_ = Clamp((a ? a : 1) - 1, columns_); break;
      case 'K':
        for (int i = column_; i < columns_; ++i) lines_[row_][i] = ' ';
        break;
      case 'J':
        for (int i = column_; i < columns_; ++i) lines_[row_][i] = ' ';
        for (int r = row_ + 1; r < rows_; ++r) lines_[r] = Blank(columns_);
        break;
      default: break;  // colours and the rest draw nothing
    }
    return "";
  }

  static int Clamp(int value, int size) { return value < 0 ? 0 : (value >= size ? size - 1 : value); }

  int columns_;
  int rows_;
  std::vector<std::string> lines_;
  int row_ = 0;
  int column_ = 0;
  bool wrapPending_ = false;
  std::string escape_;
};

// Feeds the program's output to the screen and answers its queries until
// text has been drawn (false on timeout).
bool Follow(PtySession& pty, Screen& screen, size_t& fed, const std::string& text) {
  for (int i = 0; i < 400; ++i) {
    pty.Drain(25ms);
    std::string fresh = pty.Output().substr(fed);
    fed = pty.Output().size();
    std::string replies = screen.Feed(fresh);
    if (!replies.empty()) pty.Send(replies);
    if (screen.Shows(text)) return true;
  }
  return false;
}

struct WipeCase {
  const char* name;
  int rows;           // a short screen puts the question on its last row
  int resizeColumns;  // 0: no resize while the question waits
};

class QuestionWipe : public testing::TestWithParam<WipeCase> {};

// On a 40-column terminal the question takes two lines.  After the answer
// nothing of it is left on the screen, and the next line takes its place.
TEST_P(QuestionWipe, NothingOfTheQuestionIsLeft) {
  const WipeCase& c = GetParam();
  Scene scene({"a"});
  PtySession pty({"-PALette", "pal.act", "-Folder", "tex"}, scene.dir.path(), 40, c.rows, "C");
  Screen screen(40, c.rows);
  size_t fed = 0;
  ASSERT_TRUE(Follow(pty, screen, fed, "Skip all]")) << screen.Text();
  ASSERT_TRUE(screen.Shows("\"tex/a.wal\" already exists, replace? [Y")) << screen.Text();
  if (c.rows < 24) {
    EXPECT_EQ(screen.Row(), c.rows) << "the question ends on the last row\n" << screen.Text();
  }
  if (c.resizeColumns) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(c.resizeColumns);
    size.ws_row = static_cast<unsigned short>(c.rows);
    screen.Resize(c.resizeColumns, c.rows);
    ASSERT_EQ(ioctl(pty.MasterFd(), TIOCSWINSZ, &size), 0);
    pty.Drain(200ms);
  }
  pty.Send("n");
  ASSERT_TRUE(Follow(pty, screen, fed, "Converted")) << screen.Text();
  EXPECT_EQ(pty.WaitExit(), 0);
  std::string fresh = pty.Output().substr(fed);
  screen.Feed(fresh);
  for (const char* piece : {"already", "exists", "replace?", "Yes/No", "Skip all", "]"}) {
    EXPECT_FALSE(screen.Shows(piece)) << piece << "\n" << screen.Text();
  }
  EXPECT_TRUE(scene.Kept("a"));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, QuestionWipe,
    testing::Values(WipeCase{"Wrapped", 24, 0}, WipeCase{"WrappedOnTheLastRow", 8, 0},
                    WipeCase{"ResizedNarrower", 24, 30}, WipeCase{"ResizedWider", 24, 70}),
    [](const testing::TestParamInfo<WipeCase>& info) { return std::string(info.param.name); });

}  // namespace
