// The table of image formats: the one place that lists them.  A new format
// is a row here and its sniff test and reader (declared in decoders.h).
#include <string>
#include <vector>

#include "decoders.h"
#include "intake/intake.h"

namespace kaltex {

const std::vector<ImageFormatRow>& ImageFormats() {
  // A map texture's image is looked for as .tga first (the name the game
  // asks for), then as the other formats' extensions in this order.
  static const std::vector<ImageFormatRow> formats = {
      {"TGA", {"tga"}, SniffTga, false, DecodeTga, false},
      {"PNG", {"png"}, SniffPng, true, DecodePng, true},
      {"JPEG", {"jpg", "jpeg"}, SniffJpeg, true, DecodeJpeg, true},
      {"BMP", {"bmp"}, SniffBmp, true, DecodeBmp, false},
      {"PCX", {"pcx"}, SniffPcx, true, DecodePcx, false},
      {"GIF", {"gif"}, SniffGif, true, DecodeGif, true},
  };
  return formats;
}

const ImageFormatRow* SniffImageFormat(const uint8_t* data, size_t size) {
  if (data == nullptr) return nullptr;
  for (bool signature : {true, false}) {
    for (const ImageFormatRow& format : ImageFormats()) {
      if (format.signature == signature && format.sniff(data, size)) return &format;
    }
  }
  return nullptr;
}

std::vector<std::string> ImageExtensions() {
  std::vector<std::string> extensions;
  for (const ImageFormatRow& format : ImageFormats()) {
    extensions.insert(extensions.end(), format.extensions.begin(), format.extensions.end());
  }
  return extensions;
}

bool DecodedByLibrary(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  const std::string extension = LowerCase(path.substr(dot + 1));
  for (const ImageFormatRow& format : ImageFormats()) {
    for (const std::string& own : format.extensions) {
      if (own == extension) return format.byLibrary;
    }
  }
  return false;
}

}  // namespace kaltex
