/*
 * Runs the program with no arguments; it must end with exit code 0.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

TEST(Smoke, BinaryRunsAndEnds) {
  TempDir dir;
  RunResult run = RunKaltex({}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
}
