// One entry of the image list: load and size checks.
#include <cstdint>

#include "intake/intake.h"

namespace kaltex {
namespace {

// Loads one image, then refuses it if its sides, divided by the shrink factor, are too small or
// break the power-of-two rule.
constexpr int32_t kSmallestSide = 16;

bool IsPowerOfTwo(int32_t side) {
  // A power of two has a single set bit: 64 & 63 is 0, but 48 & 47 is 32.
  return side > 0 && (static_cast<uint32_t>(side) & (static_cast<uint32_t>(side) - 1)) == 0;
}

}  // namespace

Status IntakeEntry(const std::string& entry, const IntakeRules& rules, SourceImage& image,
                   ByteBuffer& bytes, FileIdentity* read) {
  Status loaded = LoadSourceImage(image, entry, bytes, read, rules.keepFile);
  if (!loaded.ok()) return loaded;
  // A shrink below 1 counts as 1, so the divisions below never divide by zero.
  const int32_t shrink = int32_t(rules.shrink < 1 ? 1 : rules.shrink);
  // Rounds down: with shrink 8, a side of 130 gives 16 and is large enough, 127 gives 15 and is
  // refused.
  const int32_t width = image.width / shrink, height = image.height / shrink;
  if (width < kSmallestSide || height < kSmallestSide) {
    bytes.clear();
    return Refusal(entry, Reason::TooSmall, SizeText(width, height));
  }
  if (rules.powerOfTwoOnly && !(IsPowerOfTwo(width) && IsPowerOfTwo(height))) {
    bytes.clear();
    return Refusal(entry, Reason::NotPowerOfTwo, SizeText(width, height));
  }
  return Status::Ok();
}

}  // namespace kaltex
