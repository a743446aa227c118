// Console layer through a pipe and on a real pseudo-terminal, driven by the
// console probe program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

using namespace std::chrono_literals;

const std::string PROBE = KALTEX_CONSOLE_PROBE;

using ProbeRun = RunResult;

// Runs the probe with stdin fed from input (then closed) and stdout+stderr
// into one pipe.  With signalAfterReady, sends that signal once "READY" shows.
// Signals in ignored start out ignored in the probe; the others as default.
ProbeRun RunProbe(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& locale = "C.UTF-8", int signalAfterReady = 0,
                  const std::vector<int>& ignored = {}, bool separateErrors = false) {
  RunRequest request;
  request.separateErrors = separateErrors;
  request.program = PROBE;
  request.args = args;
  request.input = input;
  request.environment = {{"LANG", locale}, {"LC_ALL", locale}};
  request.signal = signalAfterReady;
  request.ignoredSignals = ignored;
  return RunProcess(request);
}

const std::string RULE_GLYPH = "\xe2\x94\x80";

std::string Rule(int count) { return support::Repeat(RULE_GLYPH, count); }

using support::Spaces;

// The text that follows marker in output ("" when the marker is missing).
std::string After(const std::string& output, const std::string& marker) {
  size_t at = output.find(marker);
  return at == std::string::npos ? "" : output.substr(at + marker.size());
}

}  // namespace

TEST(PlatformConsolePipe, NoEscapeSequenceEverThroughAPipe) {
  ProbeRun run = RunProbe({"color:3", "print:x", "color:15", "cursor", "move:1,1", "tab:60",
                           "ruleline:5", "width", "color:7"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("W=80\n"), std::string::npos) << run.out;
}

// Off a terminal a line is ended where a terminal with a deferred wrap ends
// it: after text that fills the last column, once more text follows; a line
// break right after it adds no empty line, and nothing else is broken.
TEST(PlatformConsolePipe, LineFilledToTheLastColumnEndsWhenTextFollows) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::string a79(79, 'a'), a80(80, 'a'), a100(100, 'a'), a160(160, 'a');
  const Case cases[] = {
      {{"rule:80", "line:next"}, Rule(80) + "\nnext\n"},
      {{"ruleline:80"}, Rule(80) + "\n"},  // no empty line after a full line
      {{"ruleline:80", "line:x"}, Rule(80) + "\nx\n"},
      {{"rule:80", "nl", "nl"}, Rule(80) + "\n\n"},  // a second break is an empty line
      {{"rule:79", "print:x", "print:y"}, Rule(79) + "x\ny"},
      {{"print:" + a79, "print:b"}, a79 + "b"},
      {{"print:" + a80, "nl"}, a80 + "\n"},
      {{"line:" + a80, "line:b"}, a80 + "\nb\n"},
      {{"print:" + a100, "nl"}, a100 + "\n"},  // no other line is ever broken
      {{"print:" + a160}, a160},
      {{"print:" + a160, "line:b"}, a160 + "\nb\n"},
      {{"print:" + a79, "line:"}, a79 + "\n"},
      {{"ruleline:3", "line:x"}, Rule(3) + "\nx\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProbe(c.args).out, c.expected) << c.args[0];
  }
}

TEST(PlatformConsolePipe, TabToPadsBreaksAndWraps) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::string a29(29, 'a');
  const Case cases[] = {
      {{"print:" + a29, "tab:28", "print:X"}, a29 + "\n" + Spaces(27) + "X"},
      {{"print:" + a29, "tab:30", "print:X"}, a29 + "X"},
      {{"print:ab", "tab:10", "print:X"}, "ab" + Spaces(7) + "X"},
      {{"tab:100", "print:X"}, Spaces(19) + "X"},  // 100 mod 80 = 20
      {{"tab:80", "print:X"}, Spaces(79) + "X"},
      {{"tab:80", "print:X", "print:Y"}, Spaces(79) + "X\nY"},
      {{"rule:80", "tab:5", "print:X"}, Rule(80) + "\n" + Spaces(4) + "X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProbe(c.args).out, c.expected) << c.args[0] << " " << c.args[1];
  }
}

TEST(PlatformConsolePipe, ColumnsCountCharactersOfTheLocale) {
  std::string e80, e40;
  for (int i = 0; i < 80; ++i) e80 += "\xc3\xa9";  // U+00E9, one column in UTF-8
  for (int i = 0; i < 40; ++i) e40 += "\xc3\xa9";
  EXPECT_EQ(RunProbe({"print:" + e80, "print:x"}, "", "C.UTF-8").out, e80 + "\nx");
  EXPECT_EQ(RunProbe({"print:" + e40, "tab:42", "print:x"}, "", "C.UTF-8").out,
            e40 + Spaces(1) + "x");
  // Byte by byte in a single-byte locale.
  EXPECT_EQ(RunProbe({"print:" + e40, "print:x"}, "", "C").out, e40 + "\nx");
}

// Problems on standard error, the rest on standard output; sent to one pipe,
// the lines keep the order in which they were printed, each one whole.
TEST(PlatformConsolePipe, TwoStreamsKeepTheirOrderInOnePipe) {
  const std::vector<std::string> args = {"line:one", "eline:two", "print:thr", "eprint:fo",
                                         "line:ee", "eline:ur", "line:five", "eline:six"};
  ProbeRun split = RunProbe(args, "", "C.UTF-8", 0, {}, true);
  EXPECT_EQ(split.out, "one\nthree\nfive\n");
  EXPECT_EQ(split.err, "two\nfour\nsix\n");
  // What one stream has begun goes out before the other stream writes.
  EXPECT_EQ(RunProbe(args).out, "one\ntwo\nthrfoee\nur\nfive\nsix\n");
  // Off a terminal, standard error has its own column: a full line ends
  // when more follows, without an empty line.
  const std::string a80(80, 'a');
  ProbeRun full = RunProbe({"eprint:" + a80, "enl", "eprint:" + a80, "eprint:b", "ecolor:3"}, "",
                           "C.UTF-8", 0, {}, true);
  EXPECT_EQ(full.err, a80 + "\n" + a80 + "\nb");
  EXPECT_EQ(full.out, "");
}

TEST(PlatformConsolePipe, RuleGlyphFollowsTheLocale) {
  EXPECT_EQ(RunProbe({"rule:3"}, "", "C.UTF-8").out, Rule(3));
  EXPECT_EQ(RunProbe({"rule:3"}, "", "C").out, "\xc4\xc4\xc4");
}

TEST(PlatformConsolePipe, CursorIsTrackedAndMoveWritesNothing) {
  ProbeRun run = RunProbe({"line:a", "line:b", "print:abc", "cursor", "nl", "move:1,5",
                           "cursor", "nl", "print:" + std::string(85, 'z'), "cursor"});
  EXPECT_EQ(run.out, "a\nb\nabcC=3,4\nC=1,5\n" + std::string(85, 'z') + "C=3,6");
}

TEST(PlatformConsolePipe, EveryByteIsAKeyAndEndOfInputEndsTheWait) {
  ProbeRun run = RunProbe({"wait", "keys", "ended"}, "ab\x1b[A\xff\n");
  EXPECT_EQ(run.out, "K:97 98 27 91 65 255 10 ;\nE=1\n");
  auto start = std::chrono::steady_clock::now();
  // Whether the input has ended is known once a wait has returned: before
  // that, the writer of the pipe may not have closed it yet.
  run = RunProbe({"wait", "ended", "wait", "keys", "ended"}, "");
  EXPECT_EQ(run.out, "E=1\nK:;\nE=1\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // generous: only a hang fails
}

// However many keys arrive at once, every one is kept, in order: none is
// pushed out by those after it.
TEST(PlatformConsolePipe, EveryKeyIsKeptInOrder) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += static_cast<char>('a' + i % 26);
  ProbeRun run = RunProbe({"waitkeys:100000"}, input);
  std::string expected = "K:";
  for (int i = 0; i < 100000; ++i) expected += std::to_string('a' + i % 26) + " ";
  EXPECT_EQ(run.out, expected + ";\n");
}

TEST(PlatformConsolePipe, TerminatingSignalRemovesTemporaryFile) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    TempDir dir;
    std::string target = dir.Write("wall.wal", "old");
    ProbeRun run = RunProbe({"temp:" + target, "line:READY", "sleep:20000"}, "", "C.UTF-8", signal);
    EXPECT_EQ(run.exitCode, signal == SIGINT ? 130 : 128 + signal) << run.out;
    EXPECT_NE(run.out.find("TEMP\n"), std::string::npos) << run.out;
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"wall.wal"});
    EXPECT_EQ(ReadFileBytes(target), "old");
  }
}

TEST(PlatformConsolePipe, SignalIgnoredAtStartStaysIgnored) {
  // As under nohup: a hang-up does not end the program.
  ProbeRun run = RunProbe({"line:READY", "sleep:300", "line:DONE"}, "", "C.UTF-8", SIGHUP,
                          {SIGHUP});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "READY\nDONE\n");
}

// ---------------------------------------------------------------- terminal

TEST(PlatformConsoleTerminal, ColoursAreSgrAndResetAtExit) {
  PtySession pty({"color:3", "print:x", "color:15", "print:y", "color:7", "color:7", "line:z"},
                 "", 80, 24, "C.UTF-8", PROBE);
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Output().find("\x1b[36mx\x1b[97my\x1b[37m\x1b[37mz\r\n\x1b[39m"),
            std::string::npos)
      << pty.Output();
  PtySession plain({"print:x", "line:y"}, "", 80, 24, "C.UTF-8", PROBE);
  ASSERT_EQ(plain.WaitExit(), 0);
  EXPECT_EQ(plain.Output().find('\x1b'), std::string::npos) << plain.Output();
}

// Colours and cursor moves per stream and as the environment asks.
TEST(PlatformConsoleTerminal, ColoursPerStreamNoColorAndDumbTerminal) {
  const std::string probe = "'" + PROBE + "'";
  const std::string commands = " color:3 line:OUT ecolor:4 eline:ERR move:1,1 line:END";
  struct Case {
    std::string script;
    bool outColored;   // "\x1b[36m" (standard output's colour) on the terminal
    bool errColored;   // "\x1b[31m" (standard error's colour) on the terminal
    bool anyEscape;
  };
  const Case cases[] = {
      {probe + commands, true, true, true},
      {probe + commands + " | cat", false, true, true},
      {probe + commands + " 2>/dev/null; echo ERR", true, false, true},
      {"NO_COLOR=1 " + probe + commands, false, false, true},  // the move stays
      {"NO_COLOR= " + probe + commands, true, true, true},
      {"TERM=dumb " + probe + commands, false, false, false},
  };
  for (const Case& c : cases) {
    PtySession pty({"-c", c.script}, "", 80, 24, "C.UTF-8", "/bin/sh");
    SCOPED_TRACE(c.script);
    ASSERT_EQ(pty.WaitExit(), 0);
    const std::string& out = pty.Output();
    ASSERT_NE(out.find("END"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[36m") != std::string::npos, c.outColored) << out;
    EXPECT_EQ(out.find("\x1b[31m") != std::string::npos, c.errColored) << out;
    EXPECT_EQ(out.find('\x1b') != std::string::npos, c.anyEscape) << out;
  }
}

TEST(PlatformConsoleTerminal, WidthComesFromTheTerminal) {
  PtySession pty({"width", "line:START", "tab:60", "line:X", "print:" + std::string(29, 'a'),
                  "tab:28", "line:Y"},
                 "", 50, 24, "C.UTF-8", PROBE);
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Output().find("W=50\r\n"), std::string::npos) << pty.Output();
  EXPECT_EQ(After(pty.Output(), "START\r\n"),
            Spaces(9) + "X\r\n" + std::string(29, 'a') + "\r\n" + Spaces(27) + "Y\r\n");
}

TEST(PlatformConsoleTerminal, KeysWithoutCharacterBecome255AndScanCode) {
  PtySession pty({"line:READY", "waitkeys:19"}, "", 80, 24, "C.UTF-8", PROBE);
  ASSERT_TRUE(pty.WaitFor("READY\r\n"));
  pty.Send("\x1b[A\x1b[B\x1b[C\x1b[D\x1bOH\x1b[F\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[2~\x1b[3~");
  pty.Send("\x1bOP\x1b[13~\x1b[15~\x1b[21~\x1b[23~\x1b[24~\x1b[1;5A");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Output().find("K:255+72 255+80 255+77 255+75 255+71 255+79 255+71 255+79 "
                              "255+73 255+81 255+82 255+83 255+59 255+61 255+63 255+68 "
                              "255+133 255+134 255+72 ;"),
            std::string::npos)
      << pty.Output();
}

TEST(PlatformConsoleTerminal, LoneEscapeAndOrdinaryKeys) {
  PtySession pty({"line:READY", "waitkeys:4"}, "", 80, 24, "C.UTF-8", PROBE);
  ASSERT_TRUE(pty.WaitFor("READY\r\n"));
  pty.Send("\x1b");
  pty.Drain(300ms);
  pty.Send("y\x1b" "x");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Output().find("K:27 121 27 120 ;"), std::string::npos) << pty.Output();
}

// Key mode only while a key is awaited: before the wait the terminal is as
// the user had it (keys typed then are echoed by it), yet they count.
TEST(PlatformConsoleTerminal, KeysTypedBeforeTheWaitCountAndKeyModeOnlyDuringTheWait) {
  PtySession pty({"line:READY", "sleep:700", "wait", "keys", "line:DONE"}, "", 80, 24, "C.UTF-8",
                 PROBE);
  ASSERT_TRUE(pty.WaitFor("READY\r\n"));
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
  pty.Send("xyz");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(After(pty.Output(), "READY\r\n"), "xyzK:120 121 122 ;\r\nDONE\r\n");
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
}

// Waits until the program has switched the terminal to key mode.
bool WaitForKeyMode(PtySession& pty) {
  for (int i = 0; i < 500; ++i) {
    if (!pty.TerminalEchoOn() && !pty.TerminalCanonicalOn()) return true;
    pty.Drain(10ms);
  }
  return false;
}

TEST(PlatformConsoleTerminal, ModeRestoredWhenLeavingThroughExit) {
  PtySession pty({"color:4", "line:READY", "exit:3"}, "", 80, 24, "C.UTF-8", PROBE);
  ASSERT_EQ(pty.WaitExit(), 3);
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
  EXPECT_NE(pty.Output().find("\x1b[39m"), std::string::npos);
}

TEST(PlatformConsoleTerminal, CtrlCRestoresTheTerminalAndRemovesTemporaryFile) {
  TempDir dir;
  std::string target = dir.Write("wall.wal", "old");
  // The program must not inherit an ignored SIGINT from the test runner.
  void (*previous)(int) = signal(SIGINT, SIG_DFL);
  PtySession pty({"color:3", "temp:" + target, "line:READY", "wait", "sleep:20000"}, "", 80, 24,
                 "C.UTF-8", PROBE);
  signal(SIGINT, previous);
  ASSERT_TRUE(pty.WaitFor("READY\r\n"));
  EXPECT_EQ(ListNames(dir.path()).size(), 2u);
  EXPECT_TRUE(WaitForKeyMode(pty)) << "the key wait switches the terminal";
  pty.Interrupt();
  EXPECT_EQ(pty.WaitExit(), 130);
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
  EXPECT_NE(After(pty.Output(), "READY").find("\x1b[39m"), std::string::npos);
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"wall.wal"});
  EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST(PlatformConsoleTerminal, CursorQueryReadsTheReplyAndKeepsOtherKeys) {
  PtySession pty({"line:READY", "cursor", "nl", "move:3,4", "keys", "line:DONE"}, "", 80, 24,
                 "C.UTF-8", PROBE);
  ASSERT_TRUE(pty.WaitFor("\x1b[6n"));
  pty.Send("k\x1b[7;12R");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Output().find("C=7,12\r\n\x1b[3;4HK:107 ;\r\nDONE"), std::string::npos)
      << pty.Output();
}

TEST(PlatformConsoleTerminal, UnansweredCursorQueryFallsBackToTracking) {
  PtySession pty({"line:READY", "print:ab", "cursor", "nl", "cursor", "nl", "move:2,3",
                  "line:DONE"},
                 "", 80, 24, "C.UTF-8", PROBE);
  ASSERT_EQ(pty.WaitExit(), 0);
  std::string rest = After(pty.Output(), "READY\r\n");
  // One query only: a terminal that did not answer is not asked again.
  EXPECT_EQ(rest, "ab\x1b[6nC=2,3\r\nC=3,1\r\n\x1b[2A\x1b[3GDONE\r\n") << rest;
}

TEST(PlatformConsoleTerminal, TabAfterAFullLineGoesToTheNextLine) {
  PtySession pty({"line:START", "rule:50", "tab:5", "line:X"}, "", 50, 24, "C.UTF-8", PROBE);
  ASSERT_EQ(pty.WaitExit(), 0);
  // The terminal wraps by itself; the first space lands on the next line.
  EXPECT_EQ(After(pty.Output(), "START\r\n"), Rule(50) + Spaces(4) + "X\r\n");
}

TEST(PlatformConsoleTerminal, InputFromAPipeMeansNoCursorQuery) {
  std::string command = "exec '" + PROBE +
                        "' line:READY print:ab cursor nl move:1,2 line:DONE keys < /dev/null";
  PtySession pty({"-c", command}, "", 80, 24, "C.UTF-8", "/bin/sh");
  ASSERT_EQ(pty.WaitExit(), 0);
  // Tracked position; the move goes up by the tracked difference.
  EXPECT_EQ(After(pty.Output(), "READY\r\n"), "abC=2,3\r\n\x1b[2A\x1b[2GDONE\r\nK:;\r\n");
}

TEST(PlatformConsoleTerminal, KeysFromTheTerminalWhileOutputGoesToAPipe) {
  std::string command = "'" + PROBE + "' line:READY color:3 waitkeys:2 | cat";
  PtySession pty({"-c", command}, "", 80, 24, "C.UTF-8", "/bin/sh");
  ASSERT_TRUE(pty.WaitFor("READY"));
  ASSERT_TRUE(WaitForKeyMode(pty));  // keys typed earlier would be echoed
  pty.Send("\x1b[Bq");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(After(pty.Output(), "READY\r\n"), "K:255+80 113 ;\r\n");
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
}

TEST(PlatformConsoleTerminal, GarbledEscapeSequencesNeverHang) {
  // Escape-heavy noise: unfinished, unknown and overlong sequences.
  std::string noise;
  const std::string alphabet = "\x1b\x1b\x1b[[O0123456789;;~ABCDHFPQRSaz";
  unsigned seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise += alphabet[(seed >> 16) % alphabet.size()];
  }
  noise += "\x1b[" + std::string(100, '1');  // far too long to be a key
  PtySession pty({"line:READY", "sleep:600", "keys", "line:DONE"}, "", 80, 24, "C.UTF-8", PROBE);
  ASSERT_TRUE(pty.WaitFor("READY\r\n"));
  pty.Send(noise);
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Output().find(";\r\nDONE\r\n"), std::string::npos);
  EXPECT_TRUE(pty.TerminalEchoOn());
}

TEST(PlatformConsoleTerminal, ControlCharactersInTextCannotDriveTheTerminal) {
  PtySession pty({"line:START", "line:a\x1b[31mb\x07" "c\rd\x7f" "e\xc2\x9b" "f\xc3\xa9"}, "", 80,
                 24, "C.UTF-8", PROBE);
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(After(pty.Output(), "START\r\n"), "a?[31mb?c?d?e?f\xc3\xa9\r\n");
  // Through a pipe every byte is written as it is.
  ProbeRun run = RunProbe({"print:a\x1b" "b\rc"});
  EXPECT_EQ(run.out, "a\x1b" "b\rc");
}

TEST(PlatformConsoleClock, MonotonicSeconds) {
  double before = MonotonicSeconds();
  usleep(20000);
  double after = MonotonicSeconds();
  EXPECT_GE(after - before, 0.019);  // at least the time slept
}
