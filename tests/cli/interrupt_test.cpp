// Interruptions and write faults through the real program: Ctrl-C during the
// table step and during a batch, SIGINT at a hundred different moments of a
// batch, and a file-size limit standing in for a full disk.  Whatever
// happens, no temporary file is left, an existing texture is either untouched
// or completely replaced, and the terminal is restored.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::WalSize;

// An uncompressed 32-bit TGA of the given size with a simple pattern.
std::string Targa(int width, int height) {
  return support::Tga(width, height, [](int x, int y) {
    return support::Rgb(uint32_t(x ^ y) & 255, uint32_t(y) & 255, uint32_t(x) & 255);
  });
}

const std::string kOld = "an older texture that must survive";

// A folder of `count` names linked to one width x height picture, each with an
// existing .wal holding kOld.
std::vector<std::string> MakeBatch(const TempDir& dir, int count, int width, int height) {
  dir.Write("pal.act", support::DistinctAct());
  std::string first = dir.Write("imgs/t000.tga", Targa(width, height));
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(support::Numbered("t", i));
    if (i > 0) {
      EXPECT_EQ(link(first.c_str(), (dir / "imgs/" + names.back() + ".tga").c_str()), 0);
    }
    dir.Write("imgs/" + names.back() + ".wal", kOld);
  }
  return names;
}

// Every texture is the old one or a complete new one; nothing hidden is left.
void ExpectNoDamage(const TempDir& dir, const std::vector<std::string>& names, size_t newSize) {
  for (const std::string& entry : ListNames(dir / "imgs")) {
    EXPECT_NE(entry[0], '.') << "temporary file left behind: " << entry;
  }
  for (const std::string& name : names) {
    std::string bytes = ReadFileBytes(dir / "imgs/" + name + ".wal");
    EXPECT_TRUE(bytes == kOld || bytes.size() == newSize) << name << ": " << bytes.size();
  }
}

// Runs kaltex in dir with files limited to fileSizeLimit bytes.
int RunLimited(const TempDir& dir, uint64_t fileSizeLimit, const std::vector<std::string>& args,
               std::string& output) {
  RunRequest request;
  request.args = args;
  request.cwd = dir.path();
  request.fileSizeLimit = fileSizeLimit;
  RunResult run = RunProcess(request);
  output = run.out;
  return run.exitCode;
}

// Runs the batch in cwd/imgs and sends SIGINT once `lines` "Writing" lines
// were seen and `delayUs` more microseconds went by.  Returns the exit code.
int RunAndInterrupt(const std::string& cwd, int lines, int delayUs, const char* jobs = nullptr) {
  RunRequest request;
  request.args = {"-PALette", "pal.act", "-Folder", "imgs", "-Replace"};
  if (jobs != nullptr) request.args.insert(request.args.end(), {"-Jobs", jobs});
  request.cwd = cwd;
  request.signal = SIGINT;
  request.signalWhen = "Writing ";
  request.signalCount = lines;
  request.signalDelay = std::chrono::microseconds(delayUs);
  return RunProcess(request).exitCode;
}

// Interrupts the batch `runs` times at moments that walk through its first
// `through` textures (all of them when 0); every time, no temporary file is
// left and every texture is old or whole.  Returns how many runs were cut
// off.
int InterruptMany(const TempDir& dir, const std::vector<std::string>& names, size_t newSize,
                  int runs, const char* jobs, size_t through = 0) {
  if (through == 0 || through > names.size()) through = names.size();
  // The time one texture takes here, from a run left to its end: the delays
  // walk through it however fast this machine and the program are.
  for (const std::string& name : names) dir.Write("imgs/" + name + ".wal", kOld);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunAndInterrupt(dir.path(), int(names.size()) + 1, 0, jobs), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const int textureUs = std::max(1, std::min(3000, int(whole.count() / int64_t(names.size()))));
  int interrupted = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (const std::string& name : names) dir.Write("imgs/" + name + ".wal", kOld);
    // The line count walks through the batch; the delay walks through the
    // time between two lines in steps that do not repeat with it.
    int lines = 1 + run % int(through);
    int delayUs = (run * 397) % textureUs;
    int code = RunAndInterrupt(dir.path(), lines, delayUs, jobs);
    EXPECT_TRUE(code == 130 || code == 0) << "exit " << code;
    if (code == 130) ++interrupted;
    ExpectNoDamage(dir, names, newSize);
    if (::testing::Test::HasFailure()) break;
  }
  return interrupted;
}

}  // namespace

TEST(Interrupt, CtrlCDuringABatchLeavesNoTemporaryFile) {
  TempDir dir;
  std::vector<std::string> names = MakeBatch(dir, 150, 1024, 1024);
  PtySession pty({"-PALette", "pal.act", "-Folder", "imgs", "-Replace"}, dir.path(), 100);
  ASSERT_TRUE(pty.WaitFor("Writing imgs/t002.wal")) << pty.Output();
  pty.Interrupt();
  EXPECT_EQ(pty.WaitExit(), 130) << pty.Output();
  EXPECT_EQ(pty.Output().find("Converted"), std::string::npos) << "the batch ended before Ctrl-C";
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
  ExpectNoDamage(dir, names, WalSize(1024, 1024));
  EXPECT_EQ(ReadFileBytes(dir / "imgs/t149.wal"), kOld);
}

TEST(Interrupt, CtrlCDuringTheTableStepLeavesNoTemporaryFile) {
  TempDir dir;
  std::vector<std::string> names = MakeBatch(dir, 40, 1024, 1024);
  PtySession pty({"-PALette", "pal.act", "-Folder", "imgs", "-LookUp", "imgs/colors", "-Replace"},
                 dir.path());
  ASSERT_TRUE(pty.WaitFor("Initializing conversion table...")) << pty.Output();
  pty.Interrupt();
  EXPECT_EQ(pty.WaitExit(), 130) << pty.Output();
  EXPECT_TRUE(pty.TerminalEchoOn());
  EXPECT_TRUE(pty.TerminalCanonicalOn());
  ExpectNoDamage(dir, names, WalSize(1024, 1024));
  // The table file is either absent or complete.
  if (PathExists(dir / "imgs/colors.dat")) {
    EXPECT_EQ(ReadFileBytes(dir / "imgs/colors.dat").size(), 16777216u);
  }
}

TEST(Interrupt, FileSizeLimitActsLikeAFullDisk) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("imgs/big.tga", Targa(256, 256));
  dir.Write("imgs/small.tga", Targa(16, 16));
  dir.Write("imgs/big.wal", kOld);
  std::string output;
  // 32 KiB: the small texture fits, the big one (87,140 bytes) does not.
  int code = RunLimited(dir, 32 * 1024, {"-PALette", "pal.act", "-Folder", "imgs", "-Replace"}, output);
  EXPECT_EQ(code, 6) << output;
  EXPECT_NE(output.find("imgs/big.wal: unable to write!"), std::string::npos) << output;
  EXPECT_EQ(ReadFileBytes(dir / "imgs/big.wal"), kOld);
  EXPECT_EQ(ReadFileBytes(dir / "imgs/small.wal").size(), WalSize(16, 16));
  EXPECT_EQ(ListNames(dir / "imgs"),
            (std::vector<std::string>{"big.tga", "big.wal", "small.tga", "small.wal"}));
}

TEST(Interrupt, FileSizeLimitWhileStoringTheTable) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("imgs/small.tga", Targa(16, 16));
  std::string output;
  int code = RunLimited(dir, 1024 * 1024, {"-PALette", "pal.act", "-Folder", "imgs", "-LookUp", "table"},
                        output);
  // The table could not be stored (status 3) but was used for the run.
  EXPECT_EQ(code, 3) << output;
  EXPECT_NE(output.find("table.dat: unable to write!"), std::string::npos) << output;
  EXPECT_FALSE(PathExists(dir / "table.dat"));
  EXPECT_EQ(ReadFileBytes(dir / "imgs/small.wal").size(), WalSize(16, 16));
  for (const std::string& entry : ListNames(dir.path())) EXPECT_NE(entry[0], '.') << entry;
}

// SIGINT at a hundred different moments of a 30-image batch: after the N-th
// "Writing" line, N stepping through the batch, and a delay after it stepping
// through the time one texture takes.  Most runs are cut off in the middle,
// not after their end.
TEST(InterruptBatch, HundredInterruptionsLeaveNoTemporaryFileAndNoHalfTexture) {
  TempDir dir;
  const std::vector<std::string> names = MakeBatch(dir, 30, 128, 128);
  EXPECT_GT(InterruptMany(dir, names, WalSize(128, 128), 100, nullptr), 50);
}

// The same with images prepared on four threads and textures flushed several
// at once: whatever is in flight when the signal lands, nothing half-done
// stays behind.  The signal comes within the first half of the batch, so
// that writes are still in flight however fast the textures come and
// however late a loaded machine lets the signal go.
TEST(InterruptBatch, InterruptionsWithWritesInFlightLeaveNothingHalfDone) {
  TempDir dir;
  const std::vector<std::string> names = MakeBatch(dir, 60, 128, 128);
  EXPECT_GT(InterruptMany(dir, names, WalSize(128, 128), 60, "4", 30), 30);
}
