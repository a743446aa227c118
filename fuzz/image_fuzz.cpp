// libFuzzer target for image intake: each input goes through the in-memory
// path of LoadSourceImage (format by content, our TGA, PCX and BMP decoders,
// libjpeg and libpng for JPEG and plain PNG, the image library for the rest).
//
// Besides what the sanitizers catch, the target aborts on a broken promise of
// the intake: a loaded picture over the size ceiling or whose buffer does not
// match its size, a refused one that leaves the record filled, or two loads
// of the same bytes that differ (a sign of uninitialised memory).
#include <cstdint>
#include <cstdlib>

#include "intake/decoders.h"
#include "intake/intake.h"

using namespace kaltex;

namespace {

void CheckLoaded(const SourceImage& image) {
  uint64_t width = static_cast<uint64_t>(image.width);
  uint64_t height = static_cast<uint64_t>(image.height);
  if (image.width <= 0 || image.height <= 0 || width > PICTURE_MAX_SIDE ||
      height > PICTURE_MAX_SIDE || width * height > PICTURE_MAX_PIXELS ||
      image.pixels.size() != width * height) {
    std::abort();
  }
}

void CheckRefused(const SourceImage& image) {
  if (image.width != 0 || image.height != 0 || !image.pixels.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SourceImage first, second;
  bool loaded = LoadSourceImageFromBytes(first, data, size).ok();
  if (loaded) {
    CheckLoaded(first);
  } else {
    CheckRefused(first);
  }
  if (LoadSourceImageFromBytes(second, data, size).ok() != loaded) std::abort();
  if (first.width != second.width || first.height != second.height ||
      first.pixels != second.pixels) {
    std::abort();
  }
  return 0;
}
