// The elapsed-time text of the final report.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/report.h"

using namespace kaltex;

namespace {

TEST(DriverElapsedTime, TableOfTimes) {
  // Rounding comes first, halves to even, then the split into units: 59.5 becomes 60 and so "1m
  // 0s". The sign is dropped, zero units other than seconds are left out, and 1e15 is held at
  // 4294967295, the largest 32-bit count.
  const std::pair<double, const char*> cases[] = {
      {0, "0s"},
      {0.4, "0s"},
      {0.5, "0s"},
      {1.5, "2s"},
      {2.5, "2s"},
      {3.5, "4s"},
      {-3.5, "4s"},
      {59.4, "59s"},
      {59.5, "1m 0s"},
      {60, "1m 0s"},
      {3599, "59m 59s"},
      {3600, "1h 0s"},
      {3600 + 2 * 60 + 5, "1h 2m 5s"},
      {86400, "1D 0s"},
      {86400 + 60 + 1, "1D 1m 1s"},
      {86400 + 3600 + 60 + 1, "1D 1h 1m 1s"},
      {86400 * 3 + 7, "3D 7s"},
      {4294967295.0, "49710D 6h 28m 15s"},
      {1e15, "49710D 6h 28m 15s"},
      {std::nan(""), "0s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatElapsedTime(c.first), c.second) << c.first;
}

}  // namespace
