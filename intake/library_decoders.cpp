// PNG, JPEG and GIF as the formats' rows decode them: JPEG and plain PNG by
// libjpeg and libpng directly, the rest by FreeImage from the bytes in
// memory into the program's own 32-bit pixel buffer.  Every library bitmap
// and memory stream is released before a decode returns.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "decoders.h"
#include "gif_header.h"
#include "image_library.h"

namespace kaltex {
namespace {

// Reads only the header and checks the size against the ceiling before the
// library allocates the picture.  A header the probe cannot read is refused:
// nothing would say how much the full load allocates.
Status CheckHeaderSize(const ImageLibrary& fi, FREE_IMAGE_FORMAT format, FIMEMORY* memory, const uint8_t* data,
                             size_t size) {
  if (format == FIF_GIF) {  // the library cannot read a GIF header alone
    GifFrameSize frame;
    if (!ReadGifFrameSize(data, size, frame)) return Fault(Reason::Damaged);
    return CheckDecodedSize(frame.width, frame.height, size);
  }
  if (!fi.FIFSupportsNoPixels(format)) return Fault(Reason::Damaged);
  fi.SeekMemory(memory, 0, SEEK_SET);
  FIBITMAP* header = fi.LoadFromMemory(format, memory, FIF_LOAD_NOPIXELS);
  if (header == nullptr) return Fault(Reason::Damaged);
  Status checked = CheckDecodedSize(fi.GetWidth(header), fi.GetHeight(header), size);
  fi.Unload(header);
  return checked;
}

// Copies a 24- or 32-bit bitmap's rows straight into out, top row first,
// with the very lines the library's own conversion to 32 bits makes (alpha
// 255 for 24 bits); false, nothing copied, for any other layout.
bool CopyRowsDirectly(const ImageLibrary& fi, FIBITMAP* bitmap, DecodedPixels& out) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  return false;  // the library's byte order is then not the colour word's
#endif
  const unsigned bpp = fi.GetBPP(bitmap);
  if (fi.GetImageType(bitmap) != FIT_BITMAP || (bpp != 24 && bpp != 32) ||
      fi.GetRedMask(bitmap) != FI_RGBA_RED_MASK ||
      fi.GetGreenMask(bitmap) != FI_RGBA_GREEN_MASK ||
      fi.GetBlueMask(bitmap) != FI_RGBA_BLUE_MASK || !fi.HasPixels(bitmap) ||
      fi.GetWidth(bitmap) != out.width || fi.GetHeight(bitmap) != out.height) {
    return false;
  }
  const size_t width = out.width;
  const int height = static_cast<int>(out.height);
  for (int y = 0; y < height; ++y) {
    // The library keeps its rows bottom up.
    const BYTE* source = fi.GetScanLine(bitmap, height - 1 - y);
    uint32_t* target = out.pixels.data() + static_cast<size_t>(y) * width;
    if (bpp == 32) {
      std::memcpy(target, source, 4 * width);
    } else {
      fi.ConvertLine24To32(reinterpret_cast<BYTE*>(target), const_cast<BYTE*>(source),
                                  static_cast<int>(width));
    }
  }
  return true;
}

// Converts bitmap (released here) to 32 bits and copies it into out, top row
// of the picture first (the library keeps its rows bottom up).  False when
// the conversion fails or the library's row length is not the 4 x width bytes
// the buffer is laid out with; on success every byte of the buffer has been
// written by the copy.
bool CopyAs32Bits(const ImageLibrary& fi, FIBITMAP* bitmap, DecodedPixels& out) {
  if (CopyRowsDirectly(fi, bitmap, out)) {
    fi.Unload(bitmap);
    return true;
  }
  FIBITMAP* converted = fi.ConvertTo32Bits(bitmap);
  fi.Unload(bitmap);
  if (converted == nullptr) return false;
  unsigned pitch = fi.GetPitch(converted);
  bool sound = fi.HasPixels(converted) && fi.GetBPP(converted) == 32 &&
               fi.GetWidth(converted) == out.width &&
               fi.GetHeight(converted) == out.height &&
               static_cast<uint64_t>(pitch) == 4ull * out.width &&
               pitch <= static_cast<unsigned>(std::numeric_limits<int>::max());
  if (sound) {
    fi.ConvertToRawBits(reinterpret_cast<BYTE*>(out.pixels.data()), converted,
                               static_cast<int>(pitch), 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                               TRUE);
  }
  fi.Unload(converted);
  return sound;
}

Status LoadFromMemory(const ImageLibrary& fi, FREE_IMAGE_FORMAT format, FIMEMORY* memory, const uint8_t* data,
                            size_t size, DecodedPixels& out) {
  Status status = CheckHeaderSize(fi, format, memory, data, size);
  if (!status.ok()) return status;
  fi.SeekMemory(memory, 0, SEEK_SET);
  FIBITMAP* bitmap = fi.LoadFromMemory(format, memory, 0);
  if (bitmap == nullptr) return Fault(Reason::Damaged);
  const unsigned width = fi.GetWidth(bitmap);
  const unsigned height = fi.GetHeight(bitmap);
  status = fi.HasPixels(bitmap) ? CheckDecodedSize(width, height, size) : Fault(Reason::Damaged);
  if (status.ok()) status = AllocateDecoded(out, width, height);
  if (!status.ok()) {
    fi.Unload(bitmap);
    return status;
  }
  return CopyAs32Bits(fi, bitmap, out) ? Status::Ok() : Fault(Reason::Damaged);
}

Status DecodeWithLibrary(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size,
                               DecodedPixels& out) {
  ClearDecoded(out);
  if (size > std::numeric_limits<DWORD>::max()) return Fault(Reason::TooLarge, std::to_string(size) + " bytes");
  std::string why;
  const ImageLibrary* library = LoadImageLibrary(why);
  if (library == nullptr) return Fault(Reason::Io, why);
  const ImageLibrary& fi = *library;
  // The library only reads from a memory stream it did not allocate.
  FIMEMORY* memory = fi.OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
  if (memory == nullptr) return Fault(Reason::NoMemory);
  Status status = LoadFromMemory(fi, format, memory, data, size, out);
  fi.CloseMemory(memory);
  if (!status.ok()) ClearDecoded(out);
  return status;
}

}  // namespace

bool SniffPng(const uint8_t* data, size_t size) {
  return StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8);
}
Status DecodePng(const uint8_t* data, size_t size, DecodedPixels& out) {
  if (DecodePngDirectly(data, size, out)) return Status::Ok();
  return DecodeWithLibrary(FIF_PNG, data, size, out);
}

bool SniffJpeg(const uint8_t* data, size_t size) { return StartsWith(data, size, "\xFF\xD8\xFF", 3); }
Status DecodeJpeg(const uint8_t* data, size_t size, DecodedPixels& out) {
  if (DecodeJpegDirectly(data, size, out)) return Status::Ok();
  return DecodeWithLibrary(FIF_JPEG, data, size, out);
}

bool SniffGif(const uint8_t* data, size_t size) {
  return StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6);
}
Status DecodeGif(const uint8_t* data, size_t size, DecodedPixels& out) {
  return DecodeWithLibrary(FIF_GIF, data, size, out);
}

}  // namespace kaltex
