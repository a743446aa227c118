// The test harness's own promises: a program that cannot start says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/harness.h"

namespace {

// Starts a program path that does not exist, once on a pseudo-terminal and once through
// RunProcess, and expects exit code 127 and the system's reason in the output both times.
bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST(HarnessRun, ProgramThatCannotStartSaysSo) {
  TempDir dir;
  const std::string missing = dir / "no-such-program";
  // Nothing creates this file in the fresh folder, so the start fails with ENOENT.
  PtySession pty({}, "", 80, 24, "C.UTF-8", missing);
  EXPECT_EQ(pty.WaitExit(), 127);
  EXPECT_TRUE(Contains(pty.Output(), "cannot run " + missing + ": " + std::strerror(ENOENT)))
      << pty.Output();

  RunRequest request;
  request.program = missing;
  const RunResult run = RunProcess(request);
  EXPECT_EQ(run.exitCode, 127);
  EXPECT_EQ(run.out, "cannot run " + missing + ": " + std::strerror(ENOENT) + "\n");
}

}  // namespace
