// The format of a picture from its first bytes.  Signatures for PNG, GIF,
// JPEG, BMP and PCX; TGA has none, so a header whose fields all hold values
// a TGA can have is taken for one (its decoder checks the rest).
#include <cstring>

#include "decoders.h"

namespace kaltex {

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(data, signature, length) == 0;
}

bool LooksLikePcx(const uint8_t* data, size_t size) {
  if (size < 128 || data[0] != 10 || data[2] > 1) return false;
  uint8_t version = data[1];
  return version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
}

bool LooksLikeTga(const uint8_t* data, size_t size) {
  if (size < 18 || data[1] > 1) return false;
  uint8_t type = data[2] & ~8;
  uint8_t depth = data[16];
  bool typeKnown = (type == 1 || type == 2 || type == 3) && (data[2] & ~11) == 0;
  bool depthKnown = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return typeKnown && depthKnown;
}

}  // namespace

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
  if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return ImageFormat::kPng;
  if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) {
    return ImageFormat::kGif;
  }
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return ImageFormat::kJpeg;
  if (StartsWith(data, size, "BM", 2)) return ImageFormat::kBmp;
  if (LooksLikePcx(data, size)) return ImageFormat::kPcx;
  if (LooksLikeTga(data, size)) return ImageFormat::kTga;
  return ImageFormat::kUnknown;
}

}  // namespace kaltex
