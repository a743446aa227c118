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
      // Later engines (yquake2, q2pro) look for x.tga, x.png and x.jpg
      // beside x.wal.
      {"TGA", {"tga"}, SniffTga, false, DecodeTga, "tga"},
      {"PNG", {"png"}, SniffPng, true, DecodePng, "png"},
      {"JPEG", {"jpg", "jpeg"}, SniffJpeg, true, DecodeJpeg, "jpg"},
      {"BMP", {"bmp"}, SniffBmp, true, DecodeBmp, ""},
      {"PCX", {"pcx"}, SniffPcx, true, DecodePcx, ""},
      {"GIF", {"gif"}, SniffGif, true, DecodeGif, ""},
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

std::vector<std::string> ReplacementExtensions() {
  std::vector<std::string> extensions;
  for (const ImageFormatRow& format : ImageFormats()) {
    if (*format.replacementExtension != '\0') extensions.push_back(format.replacementExtension);
  }
  return extensions;
}

}  // namespace kaltex
