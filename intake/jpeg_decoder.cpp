// JPEG decoded by libjpeg directly.  The image library decodes JPEG with the
// very same libjpeg, asking for the fast integer transform and plain
// upsampling; asked the same here, every pixel is the one the library gives,
// without the library's start (it loads some twenty libraries of its own,
// which costs more than decoding a small texture).  Only a clean file in the
// usual colour spaces (YCbCr, greyscale) is taken: on any error or warning
// (damaged data), or for another colour space (CMYK, YCCK, RGB), nothing is
// kept and the library decodes the file as before, with its own verdict.
//
// libjpeg reports errors by longjmp.  The functions that call setjmp hold no
// object with a destructor, so a jump skips nothing that needs undoing.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>

#include "decoders.h"

namespace kaltex {
namespace {

struct JumpingErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands this record back as its own
  std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}
// A warning (level -1) means damaged data the decoder would go past: the
// library's way with it is kept by leaving the file to the library.
// Trace messages (levels above 0) are ignored.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) JumpBack(info);
}
void Silent(j_common_ptr) {}

bool Start(jpeg_decompress_struct& info, JumpingErrors& errors, const uint8_t* data, size_t size) {
  if (setjmp(errors.back) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  return true;
}

bool ReadPicture(jpeg_decompress_struct& info, JumpingErrors& errors, size_t size,
                 DecodedPixels& out) {
#if defined(JCS_EXTENSIONS) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (setjmp(errors.back) != 0) return false;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.data_precision != 8) return false;
  const bool colour = info.jpeg_color_space == JCS_YCbCr && info.num_components == 3;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
  if (!colour && !grey) return false;
  // Blue, green, red, alpha 255 in memory: on a little-endian machine the
  // program's colour word itself.
  info.out_color_space = JCS_EXT_BGRA;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  jpeg_calc_output_dimensions(&info);
  if (info.output_components != 4 || info.output_width != info.image_width ||
      info.output_height != info.image_height) {
    return false;
  }
  // No call into libjpeg happens in here.
  if (!RoomForPicture(out, info.output_width, info.output_height, size)) return false;
  jpeg_start_decompress(&info);
  constexpr int kRowsAtOnce = 16;
  JSAMPROW rows[kRowsAtOnce];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    const int count = static_cast<int>(
        std::min<JDIMENSION>(kRowsAtOnce, info.output_height - first));
    for (int k = 0; k < count; ++k) {
      rows[k] = reinterpret_cast<JSAMPROW>(out.pixels.data() + size_t(first + k) * out.width);
    }
    if (jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)) == 0) return false;
  }
  jpeg_finish_decompress(&info);
  return true;
#else
  (void)info, (void)errors, (void)size, (void)out;
  return false;  // no colour-word output here: the library decodes
#endif
}

}  // namespace

bool DecodeJpegDirectly(const uint8_t* data, size_t size, DecodedPixels& out) {
  ClearDecoded(out);
  if (data == nullptr || size == 0 || size > std::numeric_limits<unsigned long>::max()) return false;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  JumpingErrors errors;
  std::memset(&errors, 0, sizeof errors);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = OnMessage;
  errors.manager.output_message = Silent;
  const bool decoded = Start(info, errors, data, size) && ReadPicture(info, errors, size, out);
  jpeg_destroy_decompress(&info);
  if (!decoded) ClearDecoded(out);
  return decoded;
}

}  // namespace kaltex
