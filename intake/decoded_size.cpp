// The decoded-size ceiling and the picture buffer shared by our decoders.
#include <new>

#include "pixel_sink.h"
#include "platform/platform.h"
#include "decoders.h"

namespace kaltex {

Status CheckDecodedSize(uint64_t width, uint64_t height, uint64_t fileBytes) {
  if (width == 0 || height == 0) return Fault(Reason::Damaged);
  if (!PictureFits(width, height)) {
    return Fault(Reason::TooLarge, SizeText(width, height));
  }
  uint64_t pixels = width * height;  // at most 2^28
  if (pixels > kPixelsAlwaysTaken && pixels / kMaxPixelsPerFileByte > fileBytes) {
    return Fault(Reason::Damaged);
  }
  return Status::Ok();
}

Status AllocateDecoded(DecodedPixels& out, uint64_t width, uint64_t height) {
  ClearDecoded(out);
  if (width == 0 || height == 0) return Fault(Reason::Damaged);
  if (!PictureFits(width, height)) {
    return Fault(Reason::TooLarge, SizeText(width, height));
  }
  try {
    // Sized once: every decoder writes each pixel exactly once all the same.
    ResizeDiscarding(out.pixels, static_cast<size_t>(width * height));
  } catch (const std::bad_alloc&) {
    out = DecodedPixels{};
    return Fault(Reason::NoMemory);
  }
  out.width = static_cast<uint32_t>(width);
  out.height = static_cast<uint32_t>(height);
  return Status::Ok();
}

Status FinishDecode(const PixelSink& sink, bool streamOk, DecodedPixels& out) {
  if (streamOk && sink.complete()) return Status::Ok();
  out = DecodedPixels{};
  return Fault(Reason::Damaged);
}

}  // namespace kaltex
