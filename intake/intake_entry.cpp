// One entry of the image list: load and size checks.
#include <cstdint>

#include "intake/intake.h"

namespace kaltex {
namespace {

constexpr int32_t kSmallestSide = 16;

bool IsPowerOfTwo(int32_t side) {
  return side > 0 && (static_cast<uint32_t>(side) & (static_cast<uint32_t>(side) - 1)) == 0;
}

}  // namespace

Status IntakeEntry(const std::string& entry, const IntakeRules& rules, SourceImage& image,
                   ByteBuffer& bytes, FileIdentity* read) {
  Status loaded = LoadSourceImage(image, entry, bytes, read);
  if (!loaded.ok()) return loaded;
  if (image.width < kSmallestSide || image.height < kSmallestSide) {
    return Refusal(entry, Reason::TooSmall, SizeText(image.width, image.height));
  }
  if (rules.powerOfTwoOnly && !(IsPowerOfTwo(image.width) && IsPowerOfTwo(image.height))) {
    return Refusal(entry, Reason::NotPowerOfTwo, SizeText(image.width, image.height));
  }
  return Status::Ok();
}

}  // namespace kaltex
