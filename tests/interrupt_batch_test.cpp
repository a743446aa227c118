// Ctrl-C at a hundred different moments of a 30-image batch: after the N-th
// "Writing" line, N stepping through the batch, and a delay after it stepping
// through the time one texture takes.  Whenever the signal lands, no
// temporary file is left and every texture is the old one or a whole new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// A 32-bit TGA with a pattern of x and y.
std::string Targa(int width, int height) {
  return support::Tga(width, height, [](int x, int y) {
    return 0xFF000000u | uint32_t((x ^ y) & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t(x & 255);
  });
}

const std::string kOld = "an older texture";
constexpr int kImages = 30;
constexpr int kSide = 128;
constexpr size_t kNewSize = 100 + kSide * kSide + (kSide / 2) * (kSide / 2) +
                            (kSide / 4) * (kSide / 4) + (kSide / 8) * (kSide / 8);

// Runs the batch and sends SIGINT once `lines` "Writing" lines were seen and
// `delayUs` more microseconds went by.  Returns the exit code.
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

// The batch with its images in folder imgs, each with an older texture.
std::vector<std::string> MakeBatch(const TempDir& dir) {
  dir.Write("pal.act", support::DistinctAct());
  std::string first = dir.Write("imgs/t00.tga", Targa(kSide, kSide));
  std::vector<std::string> names;
  for (int i = 0; i < kImages; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "t%02d", i);
    names.push_back(name);
    if (i > 0) {
      EXPECT_EQ(link(first.c_str(), (dir / "imgs/" + names.back() + ".tga").c_str()), 0);
    }
  }
  return names;
}

// Interrupts the batch `runs` times at moments that walk through it; every
// time, no temporary file is left and every texture is old or whole.
// Returns how many runs were cut off.
int InterruptMany(const TempDir& dir, const std::vector<std::string>& names, int runs,
                  const char* jobs) {
  int interrupted = 0;
  for (int run = 0; run < runs; ++run) {
    for (const std::string& name : names) dir.Write("imgs/" + name + ".wal", kOld);
    // The line count walks through the batch; the delay walks through the
    // time between two lines in steps that do not repeat with it.
    int lines = 1 + run % kImages;
    int delayUs = (run * 397) % 3000;
    int code = RunAndInterrupt(dir.path(), lines, delayUs, jobs);
    EXPECT_TRUE(code == 130 || code == 0) << "run " << run << ": exit " << code;
    if (code == 130) ++interrupted;
    for (const std::string& entry : ListNames(dir / "imgs")) {
      EXPECT_NE(entry[0], '.') << "run " << run << ": temporary file left: " << entry;
    }
    for (const std::string& name : names) {
      std::string bytes = ReadFileBytes(dir / "imgs/" + name + ".wal");
      EXPECT_TRUE(bytes == kOld || bytes.size() == kNewSize)
          << "run " << run << ": " << name << ".wal holds " << bytes.size() << " bytes";
    }
    if (::testing::Test::HasFailure()) break;
  }
  return interrupted;
}

TEST(InterruptBatch, HundredInterruptionsLeaveNoTemporaryFileAndNoHalfTexture) {
  TempDir dir;
  const std::vector<std::string> names = MakeBatch(dir);
  // Most runs are cut off in the middle, not after their end.
  EXPECT_GT(InterruptMany(dir, names, 100, nullptr), 50);
}

// The same with images prepared on four threads and textures flushed several
// at once: whatever is in flight when the signal lands, nothing half-done
// stays behind.
TEST(InterruptBatch, InterruptionsWithWritesInFlightLeaveNothingHalfDone) {
  TempDir dir;
  const std::vector<std::string> names = MakeBatch(dir);
  EXPECT_GT(InterruptMany(dir, names, 60, "4"), 30);
}

}  // namespace
