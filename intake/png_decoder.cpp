// PNG decoded by libpng directly.  The image library decodes PNG with the
// same libpng; for the plain kinds taken here (8-bit RGB, RGBA and grey,
// interlaced or not, with none of the chunks that change pixels: gamma,
// colour profiles, transparency, significant bits) there is no choice in how
// it is decoded, so every pixel is the one the library gives, without the
// library's start (it loads some twenty libraries of its own).  Any other
// PNG, and any error or warning, is left to the library as before, with its
// own verdict.
//
// libpng reports errors by longjmp.  The functions that call setjmp hold no
// object with a destructor, so a jump skips nothing that needs undoing.
#include <png.h>

#include <cstring>
#include <vector>

#include "decoders.h"

namespace kaltex {
namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void ReadBytes(png_structp png, png_bytep into, png_size_t length) {
  MemoryReader& reader = *static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader.size - reader.at) png_error(png, "cut short");
  std::memcpy(into, reader.data + reader.at, length);
  reader.at += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// A warning means something the decoder would go past: left to the library.
void OnWarning(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The chunks whose presence lets the library change pixels or alpha.
constexpr png_uint_32 kPixelChunks = PNG_INFO_gAMA | PNG_INFO_sRGB | PNG_INFO_iCCP |
                                     PNG_INFO_cHRM | PNG_INFO_tRNS | PNG_INFO_sBIT;

// Checks the size against the ceiling, makes room for the picture and
// points rows at its lines; no call into libpng happens here.
bool MakeRoom(DecodedPixels& out, std::vector<png_bytep>& rows, uint64_t width, uint64_t height,
              size_t fileBytes) {
  if (!RoomForPicture(out, width, height, fileBytes)) return false;
  try {
    rows.resize(size_t(height));
  } catch (...) {
    return false;
  }
  for (size_t y = 0; y < rows.size(); ++y) {
    rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + y * size_t(width));
  }
  return true;
}

bool ReadPicture(png_structp png, png_infop info, MemoryReader& reader, DecodedPixels& out,
                 std::vector<png_bytep>& rows) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_read_fn(png, &reader, ReadBytes);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
  const bool plain = type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA ||
                     type == PNG_COLOR_TYPE_GRAY;
  if (depth != 8 || !plain || png_get_valid(png, info, kPixelChunks) != 0) return false;
  if (!MakeRoom(out, rows, width, height, reader.size)) return false;
  // Blue, green, red, alpha (255 where the file has none) in memory: on a
  // little-endian machine the program's colour word itself.
  if (type == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (type != PNG_COLOR_TYPE_RGB_ALPHA) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != 4 * size_t(width)) return false;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
#else
  (void)png, (void)info, (void)reader, (void)out, (void)rows;
  return false;  // no colour-word output here: the library decodes
#endif
}

}  // namespace

bool DecodePngDirectly(const uint8_t* data, size_t size, DecodedPixels& out) {
  ClearDecoded(out);
  if (data == nullptr || size < 8 || png_sig_cmp(const_cast<png_bytep>(data), 0, 8) != 0) {
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{data, size, 0};
  std::vector<png_bytep> rows;
  const bool decoded = info != nullptr && ReadPicture(png, info, reader, out, rows);
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  if (!decoded) ClearDecoded(out);
  return decoded;
}

}  // namespace kaltex
