// The test harness's own promises: a run or a terminal that cannot start
// says why instead of failing silently or hanging.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "support/harness.h"

namespace {

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// Opens a terminal in a child process that has no file descriptor left;
// returns what the failure said ("" when the terminal opened after all).
std::string PtyFailureWithoutDescriptors() {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    int lowestFree = dup(0);
    close(lowestFree);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t saved = limit.rlim_cur;
    limit.rlim_cur = rlim_t(lowestFree);
    setrlimit(RLIMIT_NOFILE, &limit);
    std::exception_ptr failure;
    try {
      PtySession pty({"-c", "true"}, "", 80, 24, "C.UTF-8", "/bin/sh");
    } catch (...) {
      failure = std::current_exception();
    }
    // Descriptors back before the exception is looked at: the sanitizers
    // need one to check its type.
    limit.rlim_cur = saved;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::string said;
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      said = e.what();
    }
    ssize_t written = write(report[1], said.data(), said.size());
    (void)written;
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[1024];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return said;
}

TEST(HarnessPty, NoTerminalSaysWhy) {
  const std::string said = PtyFailureWithoutDescriptors();
  EXPECT_TRUE(Contains(said, "cannot open a pseudo-terminal: ")) << said;
  EXPECT_TRUE(Contains(said, std::strerror(EMFILE))) << said;
}

TEST(HarnessPty, ReasonNamesAMissingDeviceAndAnUnmountedFolder) {
  TempDir dir;
  const std::string said = PtyFailureReason(ENOENT, dir / "ptmx", dir.MakeDir("pts"));
  EXPECT_TRUE(Contains(said, std::strerror(ENOENT))) << said;
  EXPECT_TRUE(Contains(said, dir / "ptmx is missing")) << said;
  EXPECT_TRUE(Contains(said, dir / "pts is not mounted")) << said;
}

TEST(HarnessPty, ReasonOnAWorkingSystemBlamesNoFolder) {
  // The terminal opens here, so /dev/pts is mounted and /dev/ptmx exists.
  PtySession pty({"-c", "true"}, "", 80, 24, "C.UTF-8", "/bin/sh");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(PtyFailureReason(EMFILE),
            std::string("cannot open a pseudo-terminal: ") + std::strerror(EMFILE));
}

TEST(HarnessRun, ProgramThatCannotStartSaysSo) {
  TempDir dir;
  const std::string missing = dir / "no-such-program";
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
