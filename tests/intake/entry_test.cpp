// IntakeEntry: size checks, the power-of-two rejection switched on by
// FLAG_NOCHECK, messages, and the output name of an accepted image.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "wal/wal.h"
#include "intake/intake.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "support/images.h"

using namespace kaltex;

namespace {

using support::WritePng;

struct IntakeOutcome {
  bool accepted = false;
  std::string printed;
  SourceImage image;
};

// Runs one path through IntakeEntry with fresh rules and an empty image. Nothing is captured from
// the console: printed is the message of the returned Status, and it is empty on success.
IntakeOutcome RunIntake(const std::string& entry, bool powerOfTwoOnly) {
  IntakeOutcome outcome;
  IntakeRules rules;
  rules.powerOfTwoOnly = powerOfTwoOnly;
  ByteBuffer bytes;
  Status status = IntakeEntry(entry, rules, outcome.image, bytes);
  outcome.accepted = status.ok();
  outcome.printed = status.message;
  return outcome;
}

struct SizeCase {
  unsigned width;
  unsigned height;
  bool powerOfTwoOnly;
  const char* message;  // "" when accepted
};

class IntakeSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(IntakeSizes, FirstFailingCheckOnly) {
  const SizeCase& c = GetParam();
  TempDir dir;
  // The size is part of the file name, so a failure message that quotes the entry also tells which
  // row of the table it came from.
  std::string entry = dir / ("img_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
  WritePng(entry, c.width, c.height);
  IntakeOutcome outcome = RunIntake(entry, c.powerOfTwoOnly);
  // A refusal names the size it saw.
  std::string expected = *c.message ? entry + c.message + " (" + std::to_string(c.width) + "x" +
                                          std::to_string(c.height) + ")"
                                    : "";
  // An empty message has the terminating zero as its first character, so !*c.message is true just
  // for the rows that expect acceptance.
  EXPECT_EQ(outcome.accepted, !*c.message);
  EXPECT_EQ(outcome.printed, expected);
  if (outcome.accepted) {
    EXPECT_EQ(outcome.image.width, static_cast<int32_t>(c.width));
    EXPECT_EQ(outcome.image.height, static_cast<int32_t>(c.height));
    // Only the three letters after the dot are exchanged: img_16x16.png becomes img_16x16.wal in
    // the same folder.
    EXPECT_EQ(OutputNameFor(entry), entry.substr(0, entry.size() - 3) + "wal");
  }
}

// Both texts begin with a colon because they are appended to the entry's path, as in
// "img_15x64.png: image too small! (15x64)".
constexpr const char* kTooSmall = ": image too small!";
constexpr const char* kNotPowerOfTwo = ": image dimensions not a power of two!";

// Sixteen is the smallest side accepted, and one short side is enough to refuse. The rows 15x64
// and 8x12 with powerOfTwoOnly set break both rules and expect the size message, which fixes the
// order of the checks. 24x32 appears with both settings to show that only the flag decides there.
INSTANTIATE_TEST_SUITE_P(
    Table, IntakeSizes,
    ::testing::Values(SizeCase{16, 16, false, ""}, SizeCase{16, 16, true, ""},
                      SizeCase{15, 15, false, kTooSmall}, SizeCase{15, 64, false, kTooSmall},
                      SizeCase{64, 15, false, kTooSmall}, SizeCase{15, 64, true, kTooSmall},
                      SizeCase{24, 32, false, ""}, SizeCase{24, 32, true, kNotPowerOfTwo},
                      SizeCase{32, 24, true, kNotPowerOfTwo},
                      SizeCase{64, 128, false, ""}, SizeCase{64, 128, true, ""},
                      SizeCase{8, 12, false, kTooSmall}, SizeCase{8, 12, true, kTooSmall},
                      SizeCase{17, 16, true, kNotPowerOfTwo}, SizeCase{256, 16, true, ""}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
      const SizeCase& c = info.param;
      // Sizes such as 16x16 occur twice, and GoogleTest needs unique names, so the flag adds a
      // suffix. _NoCheck marks the rows where the power-of-two rejection is on.
      return std::to_string(c.width) + "x" + std::to_string(c.height) +
             (c.powerOfTwoOnly ? "_NoCheck" : "");
    });

TEST(IntakeEntry, UnreadableEntriesAreReported) {
  TempDir dir;
  dir.Write("notes.png", "plain words, no picture\n");
  // The first file exists and has an image extension but holds text; the second is never written.
  // The reason in brackets must tell the two apart.
  const std::pair<std::string, const char*> cases[] = {
      {dir / "notes.png", "not an image"},
      {dir / "gone.tga", "not found"},
  };
  for (const auto& [entry, why] : cases) {
    IntakeOutcome outcome = RunIntake(entry, false);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.printed, entry + ": unable to read! (" + why + ")");
    EXPECT_TRUE(outcome.image.pixels.empty());
    EXPECT_EQ(outcome.image.width, 0);
  }
}

}  // namespace
