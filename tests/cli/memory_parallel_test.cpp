// Less memory means less parallel, not other results: the real program under
// limits on its address space (ulimit -v) and with allocations made to fail
// on its worker threads ends with an exit code of the list, leaves no
// temporary file, and where one image and the colour search fit writes the
// very textures and lines of a run without a limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {


// A 128 x 128 picture (64 KB of pixels), different for every n.
std::string Picture(int n) {
  return support::Tga(128, 128, [n](int x, int y) {
    return 0xFF000000u | uint32_t((x * n + y) & 255) << 16 | uint32_t((y * 3 + n) & 255) << 8 |
           uint32_t((x ^ y ^ n) & 255);
  });
}

struct Outcome {
  int exitCode = -1;
  std::vector<std::string> lines;             // without the report's time
  std::map<std::string, std::string> files;  // every file of the folder, by name
  std::string out;
  long failedAllocations = 0;  // made to fail by the test library, when loaded
};

struct Limits {
  uint64_t addressKb = 0;  // 0: none
  std::string failingAlloc;  // the test library's rule; empty: not loaded
};

// Converts count pictures in a fresh folder "tex" under a fresh folder.
Outcome Convert(int count, const std::vector<std::string>& options, const Limits& limits) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  for (int n = 0; n < count; ++n) {
    dir.Write(support::Numbered("tex/img", n) + ".tga", Picture(n));
  }
  RunRequest request;
  request.args = {"-PALette", "pal.act", "-Folder", "tex"};
  request.args.insert(request.args.end(), options.begin(), options.end());
  request.cwd = dir.path();
  request.addressSpaceLimit = limits.addressKb * 1024;
  TempDir counts;  // outside the folders compared
  const std::string countFile = counts / "failed";
  if (!limits.failingAlloc.empty()) {
    request.environment = {{"LD_PRELOAD", KALTEX_FAILING_ALLOC},
                           {"KALTEX_FAILING_ALLOC", limits.failingAlloc},
                           {"KALTEX_FAILING_ALLOC_COUNT", countFile}};
  }
  request.timeout = std::chrono::seconds(120);
  RunResult run = RunProcess(request);
  Outcome outcome;
  if (!limits.failingAlloc.empty()) {
    outcome.failedAllocations = std::atol(ReadFileBytes(countFile).c_str());
  }
  outcome.exitCode = run.exitCode;
  outcome.out = run.out;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    if (end == std::string::npos) end = run.out.size();
    std::string line = run.out.substr(start, end - start);
    if (line.rfind("Converted ", 0) == 0) line = line.substr(0, line.find(" in "));
    outcome.lines.push_back(line);
    start = end + 1;
  }
  for (const std::string& name : ListNames(dir / "tex")) {
    outcome.files[name] = ReadFileBytes(dir / "tex/" + name);
  }
  // The folder above holds the palette and a table file.
  for (const std::string& name : ListNames(dir.path())) {
    if (name != "tex") outcome.files["../" + name] = ReadFileBytes(dir / name);
  }
  return outcome;
}

// What a run without any limit gives, per image count and options.
const Outcome& Unlimited(int count, const std::vector<std::string>& options) {
  static std::map<std::pair<int, std::vector<std::string>>, Outcome> made;
  auto key = std::make_pair(count, options);
  auto found = made.find(key);
  if (found == made.end()) found = made.emplace(key, Convert(count, options, Limits{})).first;
  return found->second;
}

void ExpectNoTemporaryFile(const Outcome& outcome) {
  for (const auto& file : outcome.files) {
    const size_t name = file.first.rfind('/') == std::string::npos ? 0 : file.first.rfind('/') + 1;
    EXPECT_NE(file.first[name], '.') << "a temporary file is left: " << file.first;
  }
}

void ExpectSameAsUnlimited(const Outcome& outcome, int count,
                           const std::vector<std::string>& options) {
  const Outcome& reference = Unlimited(count, options);
  ASSERT_EQ(reference.exitCode, 0) << reference.out;
  EXPECT_EQ(outcome.exitCode, reference.exitCode) << outcome.out;
  EXPECT_EQ(outcome.lines, reference.lines);
  ASSERT_EQ(outcome.files.size(), reference.files.size());
  for (const auto& file : reference.files) {
    auto same = outcome.files.find(file.first);
    ASSERT_NE(same, outcome.files.end()) << file.first;
    EXPECT_TRUE(same->second == file.second) << file.first << " differs";
  }
}

// Healthy images under a limit in which they and the colour search fit
// easily: every one is converted as without the limit, whatever the number
// of jobs (8 MB stacks per thread used to eat such a space).
struct HealthyCase {
  const char* name;
  uint64_t limitKb;
  const char* jobs;
  int images;
};

class HealthyImagesUnderALimit : public testing::TestWithParam<HealthyCase> {};

TEST_P(HealthyImagesUnderALimit, AreAllConvertedAsWithoutIt) {
  if (ProgramSanitized()) GTEST_SKIP() << "the sanitizer's own memory does not fit a small address space";
  const HealthyCase& test = GetParam();
  const std::vector<std::string> options = {"-Jobs", test.jobs};
  Outcome outcome = Convert(test.images, options, Limits{test.limitKb, ""});
  ASSERT_LT(outcome.exitCode, 128) << "ended by a signal: " << outcome.out;
  ExpectSameAsUnlimited(outcome, test.images, options);
  ExpectNoTemporaryFile(outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HealthyImagesUnderALimit,
    testing::Values(HealthyCase{"Jobs8At120000", 120000, "8", 300},
                    HealthyCase{"OnePerCoreAt80000", 80000, "0", 300},
                    HealthyCase{"Jobs64At80000", 80000, "64", 300},
                    HealthyCase{"Jobs64At200000", 200000, "64", 300}),
    [](const testing::TestParamInfo<HealthyCase>& info) { return std::string(info.param.name); });

// Tighter limits, with and without a table file built whole: no run ends
// with a signal or leaves a temporary file, every exit code is one README
// lists for memory (0, 3 for the table, 7 for an image, 8 for the run).
TEST(AnyLimit, EndsWithAnExitCodeOfTheListAndNothingLeft) {
  if (ProgramSanitized()) GTEST_SKIP() << "the sanitizer's own memory does not fit a small address space";
  for (uint64_t limitKb : {24000, 32000, 48000}) {
    for (const char* jobs : {"0", "8", "64"}) {
      for (bool table : {false, true}) {
        std::vector<std::string> options = {"-Jobs", jobs};
        if (table) options.insert(options.end(), {"-LookUp", "full.dat"});
        Outcome outcome = Convert(40, options, Limits{limitKb, ""});
        SCOPED_TRACE(std::to_string(limitKb) + " KB, -Jobs " + jobs + (table ? ", -LookUp" : ""));
        EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 3 || outcome.exitCode == 7 ||
                    outcome.exitCode == 8)
            << outcome.out;
        ExpectNoTemporaryFile(outcome);
      }
    }
  }
}

// Allocations made to fail on every thread but the main one, where no limit
// could pick them out: the table built on its own thread and every image
// prepared on a worker run out of memory.  The table's place is taken by the
// search, and each image is prepared once more alone on the main thread: the
// same textures and lines as without the failures, and no crash.
TEST(FailedAllocationsOffTheMainThread, GiveTheTexturesOfARunWithoutThem) {
  if (ProgramSanitized()) GTEST_SKIP() << "the sanitizer replaces the allocator the test library wraps";
  for (const char* jobs : {"0", "8"}) {
    SCOPED_TRACE(std::string("-Jobs ") + jobs);
    const std::vector<std::string> options = {"-Jobs", jobs};
    Outcome outcome = Convert(40, options, Limits{0, "4096"});
    // The table's memory fails once; the rest are the images' on workers.
    EXPECT_GT(outcome.failedAllocations, 1) << "no worker's allocation was made to fail";
    ExpectSameAsUnlimited(outcome, 40, options);
    ExpectNoTemporaryFile(outcome);
  }
}

// A texture of the largest size a picture may have, too large to export in
// the memory given: the run ends with "Not enough memory!" (exit code 8),
// never a write failure, and leaves no file behind.
TEST(ExportWithoutMemory, IsNotEnoughMemoryNotAWriteFailure) {
  if (ProgramSanitized()) GTEST_SKIP() << "the sanitizer's own memory does not fit a small address space";
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  // A valid 8192 x 8192 texture, its levels left as holes in the file.
  const uint32_t side = 8192;
  std::string header(100, '\0');
  header.replace(0, 3, "big");
  auto put = [&header](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = char((value >> (8 * i)) & 255);
  };
  put(32, side);
  put(36, side);
  uint64_t offset = 100;
  for (int level = 0; level < 4; ++level) {
    put(40 + 4 * level, uint32_t(offset));
    offset += uint64_t(side >> level) * (side >> level);
  }
  const std::string wal = dir.Write("ex/big.wal", header);
  ASSERT_EQ(truncate(wal.c_str(), off_t(offset)), 0);

  RunRequest request;
  request.args = {"-PALette", "pal.act", "-Folder", "ex", "-EXport"};
  request.cwd = dir.path();
  request.addressSpaceLimit = uint64_t{400} << 20;
  request.timeout = std::chrono::seconds(120);
  RunResult run = RunProcess(request);
  EXPECT_EQ(run.exitCode, 8) << run.out;
  EXPECT_NE(run.out.find("Not enough memory!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("unable to write"), std::string::npos) << run.out;
  EXPECT_EQ(ListNames(dir / "ex"), std::vector<std::string>{"big.wal"});
}

}  // namespace
