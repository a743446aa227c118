// The decoded-size ceiling and the picture buffer shared by our decoders.
#include <new>

#include "pixel_sink.h"
#include "platform/platform.h"
#include "decoders.h"

namespace kaltex {

DecodeStatus CheckDecodedSize(uint64_t width, uint64_t height, uint64_t fileBytes) {
  if (width == 0 || height == 0) return DecodeStatus::kDamaged;
  if (width > kMaxDecodedSide || height > kMaxDecodedSide) return DecodeStatus::kTooLarge;
  uint64_t pixels = width * height;  // at most 2^28
  if (pixels > kMaxDecodedPixels) return DecodeStatus::kTooLarge;
  if (pixels > kPixelsAlwaysTaken && pixels / kMaxPixelsPerFileByte > fileBytes) {
    return DecodeStatus::kDamaged;
  }
  return DecodeStatus::kDecoded;
}

DecodeStatus AllocateDecoded(DecodedPixels& out, uint64_t width, uint64_t height) {
  ClearDecoded(out);
  if (width == 0 || height == 0 || width > kMaxDecodedSide || height > kMaxDecodedSide ||
      width * height > kMaxDecodedPixels) {
    return DecodeStatus::kTooLarge;
  }
  try {
    // Sized once: every decoder writes each pixel exactly once all the same.
    ResizeDiscarding(out.pixels, static_cast<size_t>(width * height));
  } catch (const std::bad_alloc&) {
    out = DecodedPixels{};
    return DecodeStatus::kOutOfMemory;
  }
  out.width = static_cast<uint32_t>(width);
  out.height = static_cast<uint32_t>(height);
  return DecodeStatus::kDecoded;
}

DecodeStatus FinishDecode(const PixelSink& sink, bool streamOk, DecodedPixels& out) {
  if (streamOk && sink.complete()) return DecodeStatus::kDecoded;
  out = DecodedPixels{};
  return DecodeStatus::kDamaged;
}

}  // namespace kaltex
