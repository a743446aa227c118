// One entry of the image list: load, target name and size checks.
#include <cstdint>

#include "driver/flags.h"
#include "intake/intake.h"
#include "platform/console.h"

namespace {

constexpr int32_t kSmallestSide = 16;

// Sides of 16 and more pass when they are an exact power of two.
bool IsPowerOfTwo(int32_t side) {
  return side > 0 && (static_cast<uint32_t>(side) & (static_cast<uint32_t>(side) - 1)) == 0;
}

}  // namespace

std::string OutputNameFor(const std::string& entry) {
  size_t nameStart = entry.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = entry.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return entry + ".wal";
  return entry.substr(0, dot + 1) + "wal";
}

bool IntakeEntry(const std::string& entry, SourceImage& image, uint32_t flags,
                 std::string& outputName) {
  if (LoadSourceImage(image, entry) != 0) {
    PrintLine(entry + ": unable to read!");
    return false;
  }
  outputName = OutputNameFor(entry);
  if (image.width < kSmallestSide || image.height < kSmallestSide) {
    PrintLine(entry + ": image too small!");
    return false;
  }
  // -NoCheck sets FLAG_NOCHECK, and that is what switches this rejection on.
  if ((flags & FLAG_NOCHECK) && !(IsPowerOfTwo(image.width) && IsPowerOfTwo(image.height))) {
    PrintLine(entry + ": image dimensions not a power of two!");
    return false;
  }
  return true;
}
