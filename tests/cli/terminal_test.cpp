// The real program on a pseudo-terminal: usage sheet colours, the sheet that
// returns without a key, the banner following the terminal width, colours
// per stream, NO_COLOR and a "dumb" terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/prompt_scene.h"

namespace {

const std::string RULE_GLYPH = "\xE2\x94\x80";
const std::string WHITE = "\x1b[97m";
const std::string GREY = "\x1b[37m";
const std::string DARK_GREY = "\x1b[90m";

using support::Repeat;

// The last colour sequence written before position, or "".
std::string ColorBefore(const std::string& output, size_t position) {
  size_t escape = output.rfind("\x1b[", position);
  if (escape == std::string::npos) return "";
  size_t end = output.find('m', escape);
  return end == std::string::npos || end > position ? "" : output.substr(escape, end - escape + 1);
}

// Any escape sequence that sets a colour ("ESC [ digits m").
bool HasColorSequence(const std::string& output) {
  for (size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    size_t end = output.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && output[end] == 'm') return true;
  }
  return false;
}

TEST(DriverTerminal, UsageSheetColoursWithoutAKeyWait) {
  TempDir dir;
  PtySession session({}, dir.path(), 80, 40);
  // The sheet ends the run by itself: no key is sent.
  ASSERT_EQ(session.WaitExit(), 0) << session.Output();
  const std::string& out = session.Output();
  EXPECT_NE(out.find("For more information: man kaltex"), std::string::npos) << out;

  // Short-form characters white, the rest grey, parameter part dark grey.
  const std::string setAlpha = WHITE + "-" + WHITE + "S" + GREY + "e" + GREY + "t" + WHITE +
                               "A" + GREY + "l" + GREY + "p" + GREY + "h" + GREY + "a" +
                               DARK_GREY + " <Threshold>";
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
    EXPECT_EQ(ColorBefore(out, at), WHITE) << description;
  }
  size_t hint = out.find("For more information");
  ASSERT_NE(hint, std::string::npos);
  EXPECT_EQ(ColorBefore(out, hint), GREY);
}

TEST(DriverTerminal, MissingParameterSyntaxColours) {
  TempDir dir;
  PtySession session({"-sa"}, dir.path());
  EXPECT_EQ(session.WaitExit(), 64);
  const std::string expected = "   Missing parameters: " + GREY + "\"" + WHITE + "-" + WHITE +
                               "S" + GREY + "e" + GREY + "t" + WHITE + "A" + GREY + "l" + GREY +
                               "p" + GREY + "h" + GREY + "a" + DARK_GREY + " <Threshold>" +
                               GREY + "\"";
  EXPECT_NE(session.Output().find(expected), std::string::npos) << session.Output();
}

TEST(DriverTerminal, BannerFollowsTheTerminalWidth) {
  TempDir dir;
  PtySession session({"-bogus"}, dir.path(), 100, 24);
  EXPECT_EQ(session.WaitExit(), 64);
  const std::string& out = session.Output();
  // H = 50: 24, 27 and 11 spaces before the three banner texts.
  const std::string rule = Repeat(RULE_GLYPH, 100);
  size_t first = out.find(rule);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.compare(first + rule.size(), 24 + 6, std::string(24, ' ') + "Kaltex"), 0) << out;
  EXPECT_NE(out.find("\n" + std::string(27, ' ') + "Quake II"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + std::string(11, ' ') + "One hundred"), std::string::npos) << out;
  EXPECT_EQ(out.find(Repeat(RULE_GLYPH, 101)), std::string::npos);
  size_t second = out.find(rule, first + rule.size());
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(out.find("Argument unknown: \"-bogus\"", second), std::string::npos);
}

TEST(DriverTerminal, NarrowTerminalStartsBannerTextsInColumnOne) {
  TempDir dir;
  PtySession session({"-bogus"}, dir.path(), 47, 24);
  EXPECT_EQ(session.WaitExit(), 64);
  const std::string& out = session.Output();
  const std::string rule = Repeat(RULE_GLYPH, 47);
  size_t first = out.find(rule);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.compare(first + rule.size(), 6, "Kaltex"), 0) << out;
  EXPECT_NE(out.find("\nQuake II"), std::string::npos) << out;
  EXPECT_NE(out.find("\nOne hundred"), std::string::npos) << out;
}

// The usage sheet, wherever -Help stands, returns at once and never takes
// the terminal out of its own mode.
TEST(DriverTerminal, HelpReturnsWithoutAKey) {
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-r", "-Help", "-bogus"}, {"-Q", "-H"}}) {
    PtySession session(args, dir.path());
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(session.WaitExit(), 0) << session.Output();
    EXPECT_NE(session.Output().find("For more information: man kaltex"), std::string::npos);
    EXPECT_TRUE(session.TerminalEchoOn());
    EXPECT_TRUE(session.TerminalCanonicalOn());
  }
}

// NO_COLOR (set and not empty) and TERM=dumb: not one escape sequence in the
// sheet, in the syntax line of a mistake (standard error) or in a run.
TEST(DriverTerminal, NoColorAndDumbTerminalWriteNoEscapeSequence) {
  prompt_scene::Scene scene({});
  support::WritePng(scene.dir / "tex/wall.png");
  const std::vector<std::vector<std::string>> runs = {
      {}, {"-sa"}, {"-PAL", "pal.act", "-F", "tex", "-sa", "300"},
      {"-PAL", "pal.act", "-F", "tex", "-r"}, {"-PAL", "pal.act", "-F", "none"}};
  for (const auto& environment : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"NO_COLOR", "1"}}, {{"TERM", "dumb"}}}) {
    for (const std::vector<std::string>& args : runs) {
      PtySession session(args, scene.dir.path(), environment);
      SCOPED_TRACE(environment[0].first + " " + (args.empty() ? "" : args[0]));
      EXPECT_NE(session.WaitExit(), -1);
      EXPECT_GT(session.Output().size(), 100u);
      EXPECT_EQ(session.Output().find('\x1b'), std::string::npos) << session.Output();
    }
  }
  // An empty NO_COLOR asks for nothing.
  PtySession coloured({}, scene.dir.path(), {{"NO_COLOR", ""}});
  EXPECT_EQ(coloured.WaitExit(), 0);
  EXPECT_TRUE(HasColorSequence(coloured.Output()));
}

// On a "dumb" terminal the question is not wiped: the answer ends its line,
// as in a file, and the cursor is never asked for nor moved.
TEST(DriverTerminal, DumbTerminalQuestionEndsItsLine) {
  prompt_scene::Scene scene({"a", "b"});
  PtySession session({"-PAL", "pal.act", "-F", "tex"}, scene.dir.path(), {{"TERM", "dumb"}});
  const std::string question = "\"tex/a.wal\" already exists, replace? [Yes/No/Always/Skip all]";
  ASSERT_TRUE(session.WaitFor(question)) << session.Output();
  session.Send("n");
  ASSERT_TRUE(session.WaitFor("\"tex/b.wal\" already exists")) << session.Output();
  session.Send("y");
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string& out = session.Output();
  EXPECT_NE(out.find(question + "\r\n\"tex/b.wal\""), std::string::npos) << out;
  EXPECT_NE(out.find("Writing tex/b.wal...\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_TRUE(scene.Kept("a"));
  EXPECT_TRUE(scene.Replaced("b"));
}

// NO_COLOR takes the colours only: the question is still drawn where the
// cursor stands and wiped after the answer.
TEST(DriverTerminal, NoColorQuestionIsStillWiped) {
  prompt_scene::Scene scene({"a"});
  PtySession session({"-PAL", "pal.act", "-F", "tex"}, scene.dir.path(), {{"NO_COLOR", "1"}});
  const std::string question = "\"tex/a.wal\" already exists, replace? [Yes/No/Always/Skip all]";
  ASSERT_TRUE(session.WaitFor("\x1b[6n")) << session.Output();
  session.Send("\x1b[9;1R");
  ASSERT_TRUE(session.WaitFor(question)) << session.Output();
  session.Send("y");
  EXPECT_EQ(session.WaitExit(), 0);
  const std::string& out = session.Output();
  const size_t at = out.find(question);
  // Back to where it began, blanks over it and one more, back again.
  const std::string wipe = "\x1b[9;1H" + std::string(question.size() + 1, ' ') + "\x1b[9;1H";
  EXPECT_NE(out.find(wipe, at), std::string::npos) << out;
  EXPECT_FALSE(HasColorSequence(out)) << out;
  EXPECT_TRUE(scene.Replaced("a"));
}

// Colours are decided per stream: the one that is a terminal gets them, the
// one that goes to a pipe or a file gets none.
TEST(DriverTerminal, ColoursPerStream) {
  TempDir dir;
  const std::string kaltex = ShellQuoted(KaltexBinary());
  const std::string syntax = "   Missing parameters: " + GREY + "\"" + WHITE + "-" + WHITE + "S";
  // Standard output through a pipe, the mistake on the terminal: its syntax
  // in colour.
  PtySession piped({"-c", kaltex + " -sa | cat"}, dir.path(), 80, 24, "C.UTF-8", "/bin/sh");
  EXPECT_EQ(piped.WaitExit(), 0);
  EXPECT_NE(piped.Output().find(syntax), std::string::npos) << piped.Output();
  // The usage sheet through a pipe: no colour at all.
  PtySession sheet({"-c", kaltex + " -h | cat"}, dir.path(), 80, 24, "C.UTF-8", "/bin/sh");
  EXPECT_EQ(sheet.WaitExit(), 0);
  EXPECT_NE(sheet.Output().find("For more information: man kaltex"), std::string::npos);
  EXPECT_FALSE(HasColorSequence(sheet.Output())) << sheet.Output();
  // Standard error into a file: the mistake there without a sequence, the
  // banner on the terminal.
  PtySession file({"-c", kaltex + " -sa 2>err.txt"}, dir.path(), 80, 24, "C.UTF-8", "/bin/sh");
  EXPECT_EQ(file.WaitExit(), 64);
  EXPECT_NE(file.Output().find(Repeat(RULE_GLYPH, 80)), std::string::npos) << file.Output();
  EXPECT_EQ(file.Output().find("Missing parameters"), std::string::npos) << file.Output();
  EXPECT_EQ(ReadFileBytes(dir / "err.txt"), "   Missing parameters: \"-SetAlpha <Threshold>\"\n");
}

}  // namespace
