// Image intake: decoding one source image into 32-bit pixels (the only code
// that calls the image library) and the checks an image must pass.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

// One decoded image: 32-bit pixels (alpha 24-31, red 16-23, green 8-15,
// blue 0-7), rows packed, the top row of the picture first (row y of the
// buffer is row y of the picture counted from the top), each row left to
// right.
struct SourceImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// True when loaded; false leaves the record empty.  Pictures over 16384 x
// 16384 pixels, and formats whose size cannot be read from the header before
// decoding, are not loaded.
bool LoadSourceImage(SourceImage& image, const std::string& path);
// The entry up to and including its last "." in the file-name part, then
// "wal"; an entry whose file name has no "." gets ".wal" appended.
std::string OutputNameFor(const std::string& entry);

// What an image must pass besides loading.
struct IntakeRules {
  bool powerOfTwoOnly = false;  // refuse sides that are not powers of two
};
constexpr int IMAGE_REFUSED = 1;
// Loads and checks one entry; a refusal carries the message to show.
Status IntakeEntry(const std::string& entry, const IntakeRules& rules, SourceImage& image,
                   std::string& outputName);

}  // namespace kaltex
