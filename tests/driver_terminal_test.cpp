// The real program on a pseudo-terminal: usage sheet colours, the wait for a
// key, the banner following the terminal width, and the terminal mode after
// Ctrl-C.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// Runs the program on a pseudo-terminal and checks the raw bytes it writes, its exit status and
// the terminal mode it leaves behind. Each test opens a PtySession in its own TempDir, waits for a
// text or for the exit, then searches the collected output for exact colour sequences or rule
// glyphs. Where the program stops for a key, the test has to send a key or an interrupt before it
// can expect an exit.
const std::string RULE_GLYPH = "\xE2\x94\x80";
const std::string WHITE = "\x1b[97m";
const std::string GREY = "\x1b[37m";
const std::string DARK_GREY = "\x1b[90m";

using support::Repeat;

// The last colour sequence written before position, or "".
std::string ColorBefore(const std::string& output, size_t position) {
  // With "\x1b[97mSource" and position 5, the escape is at 0 and its 'm' at 4, so the first five
  // characters come back.
  size_t escape = output.rfind("\x1b[", position);
  if (escape == std::string::npos) return "";
  size_t end = output.find('m', escape);
  // An 'm' past position means the sequence was not complete before the text, so it does not count
  // as its colour.
  return end == std::string::npos || end > position ? "" : output.substr(escape, end - escape + 1);
}

TEST(DriverTerminal, UsageSheetColoursAndKeyWait) {
  TempDir dir;
  PtySession session({}, dir.path(), 80, 40);
  ASSERT_TRUE(session.WaitFor("please see the readme file.")) << session.Output();
  // The program is waiting for a key: it does not end on its own.
  EXPECT_EQ(session.WaitExit(std::chrono::milliseconds(600)), -1);
  const std::string& out = session.Output();

  // Short-form characters white, the rest grey, parameter part dark grey.
  const std::string setAlpha = WHITE + "-" + WHITE + "S" + GREY + "e" + GREY + "t" + WHITE +
                               "A" + GREY + "l" + GREY + "p" + GREY + "h" + GREY + "a" +
                               DARK_GREY + " <Threshold>";
  // The sequence is repeated for each character even when the colour stays the same, so the
  // expected text must repeat it too.
  EXPECT_NE(out.find(setAlpha), std::string::npos) << out;
  const std::string set16 = WHITE + "-" + WHITE + "S" + GREY + "e" + GREY + "t" + WHITE + "1" +
                            WHITE + "6";
  EXPECT_NE(out.find(set16), std::string::npos);
  const std::string palette = WHITE + "P" + WHITE + "A" + WHITE + "L" + GREY + "e";
  EXPECT_NE(out.find(palette), std::string::npos);

  // Descriptions in white, the hint in grey.
  for (const char* description : {"Show usage sheet", "Alpha transparency threshold",
                                  "Source .BSP", "Palette .act/.pcx/.lmp/.pal (required)",
                                  "Refuse non-power-of-two sizes"}) {
    size_t at = out.find(description);
    ASSERT_NE(at, std::string::npos) << description;
    // This looks only at the sequence nearest to the description, so a colour set further back
    // does not satisfy it.
    EXPECT_EQ(ColorBefore(out, at), WHITE) << description;
  }
  size_t hint = out.find("For more information");
  ASSERT_NE(hint, std::string::npos);
  EXPECT_EQ(ColorBefore(out, hint), GREY);

  session.Send("x");
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(DriverTerminal, MissingParameterSyntaxColours) {
  TempDir dir;
  PtySession session({"-sa"}, dir.path());
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string expected = "   Missing parameters: " + GREY + "\"" + WHITE + "-" + WHITE +
                               "S" + GREY + "e" + GREY + "t" + WHITE + "A" + GREY + "l" + GREY +
                               "p" + GREY + "h" + GREY + "a" + DARK_GREY + " <Threshold>" +
                               GREY + "\"";
  EXPECT_NE(session.Output().find(expected), std::string::npos) << session.Output();
}

TEST(DriverTerminal, BannerFollowsTheTerminalWidth) {
  TempDir dir;
  PtySession session({"-bogus"}, dir.path(), 100, 24);
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string& out = session.Output();
  // H = 50: 24, 27 and 11 spaces before the three banner texts.
  const std::string rule = Repeat(RULE_GLYPH, 100);
  size_t first = out.find(rule);
  ASSERT_NE(first, std::string::npos) << out;
  // The first text follows the rule with no newline between them, because 100 glyphs already fill
  // the row. Offsets count bytes: a glyph has three, so rule.size() is 300.
  EXPECT_EQ(out.compare(first + rule.size(), 24 + 6, std::string(24, ' ') + "Kaltex"), 0) << out;
  EXPECT_NE(out.find("\n" + std::string(27, ' ') + "Quake II"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + std::string(11, ' ') + "One hundred"), std::string::npos) << out;
  // Finding 100 glyphs would also succeed inside a longer run; the absence of 101 fixes the length
  // exactly.
  EXPECT_EQ(out.find(Repeat(RULE_GLYPH, 101)), std::string::npos);
  size_t second = out.find(rule, first + rule.size());
  ASSERT_NE(second, std::string::npos);
  // Searching from the second rule proves that the message comes after the whole banner.
  EXPECT_NE(out.find("Argument unknown: \"-bogus\"", second), std::string::npos);
}

TEST(DriverTerminal, NarrowTerminalStartsBannerTextsInColumnOne) {
  TempDir dir;
  PtySession session({"-bogus"}, dir.path(), 47, 24);
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string& out = session.Output();
  const std::string rule = Repeat(RULE_GLYPH, 47);
  size_t first = out.find(rule);
  ASSERT_NE(first, std::string::npos) << out;
  // With H as half of 47, rounded down to 23, the indents 24, 27 and 11 of the wide case shrink to
  // -3, 0 and -16; none may go below zero.
  EXPECT_EQ(out.compare(first + rule.size(), 6, "Kaltex"), 0) << out;
  EXPECT_NE(out.find("\nQuake II"), std::string::npos) << out;
  EXPECT_NE(out.find("\nOne hundred"), std::string::npos) << out;
}

TEST(DriverTerminal, CtrlCDuringTheKeyWaitRestoresTheTerminal) {
  TempDir dir;
  PtySession session({"-Help"}, dir.path());
  ASSERT_TRUE(session.WaitFor("please see the readme file.")) << session.Output();
  // Key mode begins with the wait, just after the sheet's last line.
  bool keyMode = false;
  // The sheet's text can arrive before the mode changes, so this polls up to 500 times.
  // Interrupting earlier could pass without any mode to restore.
  for (int i = 0; i < 500 && !keyMode; ++i) {
    keyMode = !session.TerminalEchoOn() && !session.TerminalCanonicalOn();
    if (!keyMode) session.Drain(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(keyMode);
  session.Interrupt();
  // 130 is 128 plus 2, the number of SIGINT, as shells report it.
  EXPECT_EQ(session.WaitExit(), 130);
  EXPECT_TRUE(session.TerminalEchoOn());
  EXPECT_TRUE(session.TerminalCanonicalOn());
}

}  // namespace
