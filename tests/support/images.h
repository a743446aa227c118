// Real image files written through FreeImage for the tests.
#pragma once
#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <string>

#include "intake/intake.h"

namespace support {

// Colour 0xAARRGGBB of the picture at column x of row y counted from the TOP.
using Painter = std::function<uint32_t(unsigned x, unsigned y)>;

// A bitmap of bpp 24 or 32 painted top row first (FreeImage keeps rows
// bottom-up: scan line 0 is the bottom row).
FIBITMAP* Paint(unsigned width, unsigned height, unsigned bpp, const Painter& painter);
// A black bitmap; at 8 bits its palette is a grey ramp.
FIBITMAP* Blank(unsigned width, unsigned height, unsigned bpp);
// Saves bitmap to path in format and frees it; a failed save fails the test.
void SaveAndUnload(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const std::string& path);
// The same, returning the bytes of the file written.
std::string SavedBytes(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const std::string& path);
// A black 16 x 16 picture of bpp bits saved to path in format: the file's
// bytes.
std::string SavedBlank(FREE_IMAGE_FORMAT format, unsigned bpp, const std::string& path);
// A 24-bit picture of one colour (0xRRGGBB) saved to path in format.
void SaveSolid(FREE_IMAGE_FORMAT format, uint32_t color, const std::string& path,
               unsigned width = 16, unsigned height = 16);
// Loads the image at path with a buffer of its own for the file's bytes.
kaltex::Status Load(kaltex::SourceImage& image, const std::string& path);
// Loading path fails and leaves image empty (whatever it held before).
void ExpectNotLoaded(kaltex::SourceImage& image, const std::string& path);
// A black 24-bit PNG.
void WritePng(const std::string& path, unsigned width = 16, unsigned height = 16);

}  // namespace support
