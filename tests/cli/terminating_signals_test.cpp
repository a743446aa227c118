// Every signal that ends the program removes its temporary files first and
// ends it with 128 + the signal's number; Ctrl-C, SIGTERM and SIGHUP say
// "Interrupted." on standard error.  A run killed outright (SIGKILL) leaves
// its temporary files to the next run in that folder, which removes them,
// but never one that another running program is still writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using std::chrono::milliseconds;

const std::string kOld = "an older texture";
constexpr int kImages = 30;
constexpr int kSide = 128;

bool IsTemporary(const std::string& name) { return !name.empty() && name[0] == '.'; }

std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : ListNames(folder)) {
    if (IsTemporary(name)) found.push_back(name);
  }
  return found;
}

// 30 pictures in dir/imgs, each with an older texture.
void MakeBatch(const TempDir& dir) {
  dir.Write("pal.act", support::DistinctAct());
  for (int i = 0; i < kImages; ++i) {
    const std::string name = support::Numbered("imgs/t", i, 2);
    dir.Write(name + ".tga", support::Tga(kSide, kSide, [i](int x, int y) {
      return support::Rgb(uint32_t(x ^ y), uint32_t(i * 8), uint32_t(x));
    }));
    dir.Write(name + ".wal", kOld);
  }
}

// Every texture is the old one or a whole new one.
void ExpectOldOrWhole(const TempDir& dir) {
  for (const std::string& name : ListNames(dir / "imgs")) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wal") != 0) continue;
    const std::string bytes = ReadFileBytes(dir / ("imgs/" + name));
    EXPECT_TRUE(bytes == kOld || bytes.size() == support::WalSize(kSide, kSide)) << name;
  }
}

struct SignalCase {
  const char* name;
  int signal;
  bool saysInterrupted;
};

class TerminatingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminatingSignal, RemovesTemporaryFilesAndEndsWith128PlusItsNumber) {
  const SignalCase& c = GetParam();
  TempDir dir;
  MakeBatch(dir);
  RunRequest request;
  request.args = {"-PALette", "pal.act", "-Folder", "imgs", "-Replace", "-Jobs", "4"};
  request.cwd = dir.path();
  request.signal = c.signal;
  request.signalWhen = "Writing ";
  request.signalCount = 4;
  RunResult run = RunProcess(request);
  EXPECT_EQ(run.exitCode, 128 + c.signal) << run.out;
  EXPECT_EQ(Temporaries(dir / "imgs"), std::vector<std::string>{});
  ExpectOldOrWhole(dir);
  const size_t said = run.out.find("Interrupted.");
  if (c.saysInterrupted) {
    ASSERT_NE(said, std::string::npos) << run.out;
    // On a line of its own, the last one.
    EXPECT_EQ(run.out.substr(said), "Interrupted.\n");
    EXPECT_EQ(run.out[said - 1], '\n') << run.out;
  } else {
    EXPECT_EQ(said, std::string::npos) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminatingSignal,
    ::testing::Values(SignalCase{"HUP", SIGHUP, true}, SignalCase{"INT", SIGINT, true},
                      SignalCase{"QUIT", SIGQUIT, false}, SignalCase{"TERM", SIGTERM, true},
                      SignalCase{"PIPE", SIGPIPE, false}, SignalCase{"ALRM", SIGALRM, false},
                      SignalCase{"VTALRM", SIGVTALRM, false}, SignalCase{"PROF", SIGPROF, false},
                      SignalCase{"USR1", SIGUSR1, false}, SignalCase{"USR2", SIGUSR2, false},
                      SignalCase{"XCPU", SIGXCPU, false}, SignalCase{"XFSZ", SIGXFSZ, false}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A run killed outright in the middle of its writes, then a normal run in the
// same folder: no temporary file is left, whatever the kill left behind.  A
// file of the writer's name pattern left unlocked (as after a power cut) goes
// too; other hidden files stay.
TEST(KilledRun, TheNextRunRemovesWhatItLeft) {
  TempDir dir;
  MakeBatch(dir);
  dir.Write("imgs/.t00.wal.kaltex-Ab3xY9", "left by a run that was killed");
  dir.Write("imgs/.t01.wal.Ab3xY9", "not a name of ours");
  dir.Write("imgs/.notes", "the user's own");
  for (int round = 0; round < 3; ++round) {
    RunRequest killed;
    killed.args = {"-PALette", "pal.act", "-Folder", "imgs", "-Replace", "-Jobs", "8"};
    killed.cwd = dir.path();
    killed.signal = SIGKILL;
    killed.signalWhen = "Writing ";
    killed.signalCount = 3 + 7 * round;
    EXPECT_EQ(RunProcess(killed).exitCode, 128 + SIGKILL);
  }
  RunResult next = RunKaltex({"-PALette", "pal.act", "-Folder", "imgs", "-Replace"}, dir.path());
  EXPECT_EQ(next.exitCode, 0) << next.out;
  EXPECT_EQ(Temporaries(dir / "imgs"), (std::vector<std::string>{".notes", ".t01.wal.Ab3xY9"}));
  ExpectOldOrWhole(dir);
}

// One program is writing a texture (its temporary file open and locked)
// when a run writes in the same folder: that file is left alone.
TEST(KilledRun, AFileAnotherRunIsWritingIsNeverRemoved) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("imgs/new.tga", support::SolidTga(10, 20, 30));
  const std::string held = dir / "imgs/wall.wal";
  // The writer: a program on the same writing code that starts replacing
  // wall.wal and then waits.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(KALTEX_CONSOLE_PROBE, KALTEX_CONSOLE_PROBE, ("temp:" + held).c_str(), "line:READY",
          "sleep:20000", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  char buffer[256];
  while (seen.find("READY") == std::string::npos) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
  }
  const std::vector<std::string> writing = Temporaries(dir / "imgs");
  EXPECT_EQ(writing.size(), 1u) << seen;
  RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "imgs"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(PathExists(dir / "imgs/new.wal"));
  EXPECT_EQ(Temporaries(dir / "imgs"), writing);
  kill(writer, SIGTERM);
  int status = 0;
  waitpid(writer, &status, 0);
  close(out[0]);
  EXPECT_EQ(Temporaries(dir / "imgs"), std::vector<std::string>{});
}

}  // namespace
