// Decoding of one source image into the program's own 32-bit pixel buffer.
// The file is read into memory once and its format told from its content;
// TGA, PCX and BMP are decoded by our own readers (intake/decoders.h), PNG,
// JPEG and GIF by FreeImage from memory.
// Every library bitmap and memory stream is released before the load returns.
#include <FreeImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "decoders.h"
#include "gif_header.h"
#include "intake/intake.h"

namespace kaltex {
namespace {

// The library reports its own problems through this hook; the program
// reports ": unable to read!" itself, so the library's chatter is dropped.
void SwallowLibraryMessage(FREE_IMAGE_FORMAT, const char*) {}

void PrepareLibrary() {
  static std::once_flag prepared;
  std::call_once(prepared, [] { FreeImage_SetOutputMessage(SwallowLibraryMessage); });
}

// Empties the record, keeping its buffer's room for the next image.
void ClearImage(SourceImage& image) {
  image.width = image.height = 0;
  image.pixels.clear();
}

// No picture within the size ceiling needs a file larger than this: twice
// its 32-bit pixels leaves room for any format's worst-case encoding.
constexpr uint64_t kMaxFileBytes = 2 * 4 * kMaxDecodedPixels;

// Sizes the record's buffer (its contents left to the copy that fills it);
// false when it cannot be allocated.
bool AllocatePixels(SourceImage& image, size_t count) {
  try {
    if (count > image.pixels.max_size()) return false;
    ResizeDiscarding(image.pixels, count);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Our decoders' pictures are top row first, as the record: the buffer moves.
void StoreDecoded(DecodedPixels& decoded, SourceImage& image) {
  image.pixels = std::move(decoded.pixels);
  image.width = static_cast<int32_t>(decoded.width);
  image.height = static_cast<int32_t>(decoded.height);
}

// The decoders allocate their picture without throwing; their small tables
// (palettes, a scan line, RLE indices) may still meet a failed allocation.
DecodeStatus DecodeOwnFormat(ImageFormat format, const uint8_t* data, size_t size,
                             DecodedPixels& decoded) {
  try {
    return format == ImageFormat::kTga   ? DecodeTga(data, size, decoded)
           : format == ImageFormat::kPcx ? DecodePcx(data, size, decoded)
                                         : DecodeBmp(data, size, decoded);
  } catch (const std::bad_alloc&) {
    decoded = DecodedPixels{};
    return DecodeStatus::kOutOfMemory;
  }
}

// The decoder fills the record's own buffer, so its room is reused.
bool LoadWithOwnDecoder(ImageFormat format, const uint8_t* data, size_t size,
                        SourceImage& image) {
  DecodedPixels decoded;
  decoded.pixels = std::move(image.pixels);
  if (DecodeOwnFormat(format, data, size, decoded) != DecodeStatus::kDecoded) {
    image.pixels = std::move(decoded.pixels);
    ClearImage(image);
    return false;
  }
  StoreDecoded(decoded, image);
  return true;
}

// Reads only the header and checks the size against the ceiling before the
// library allocates the picture.  A header the probe cannot read is refused:
// nothing would say how much the full load allocates.
bool HeaderSizeAcceptable(FREE_IMAGE_FORMAT format, FIMEMORY* memory, const uint8_t* data,
                          size_t size) {
  if (format == FIF_GIF) {  // the library cannot read a GIF header alone
    GifFrameSize frame;
    return ReadGifFrameSize(data, size, frame) &&
           CheckDecodedSize(frame.width, frame.height, size) == DecodeStatus::kDecoded;
  }
  if (!FreeImage_FIFSupportsNoPixels(format)) return false;
  FreeImage_SeekMemory(memory, 0, SEEK_SET);
  FIBITMAP* header = FreeImage_LoadFromMemory(format, memory, FIF_LOAD_NOPIXELS);
  if (header == nullptr) return false;
  bool acceptable = CheckDecodedSize(FreeImage_GetWidth(header), FreeImage_GetHeight(header),
                                     size) == DecodeStatus::kDecoded;
  FreeImage_Unload(header);
  return acceptable;
}

// Copies a 24- or 32-bit bitmap's rows straight into image, top row first,
// with the very lines the library's own conversion to 32 bits makes (alpha
// 255 for 24 bits); false, nothing copied, for any other layout.
bool CopyRowsDirectly(FIBITMAP* bitmap, SourceImage& image) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  return false;  // the library's byte order is then not the colour word's
#endif
  const unsigned bpp = FreeImage_GetBPP(bitmap);
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || (bpp != 24 && bpp != 32) ||
      FreeImage_GetRedMask(bitmap) != FI_RGBA_RED_MASK ||
      FreeImage_GetGreenMask(bitmap) != FI_RGBA_GREEN_MASK ||
      FreeImage_GetBlueMask(bitmap) != FI_RGBA_BLUE_MASK || !FreeImage_HasPixels(bitmap) ||
      FreeImage_GetWidth(bitmap) != static_cast<unsigned>(image.width) ||
      FreeImage_GetHeight(bitmap) != static_cast<unsigned>(image.height)) {
    return false;
  }
  const size_t width = static_cast<size_t>(image.width);
  const int height = image.height;
  for (int y = 0; y < height; ++y) {
    // The library keeps its rows bottom up.
    const BYTE* source = FreeImage_GetScanLine(bitmap, height - 1 - y);
    uint32_t* target = image.pixels.data() + static_cast<size_t>(y) * width;
    if (bpp == 32) {
      std::memcpy(target, source, 4 * width);
    } else {
      FreeImage_ConvertLine24To32(reinterpret_cast<BYTE*>(target), const_cast<BYTE*>(source),
                                  static_cast<int>(width));
    }
  }
  return true;
}

// Converts bitmap (released here) to 32 bits and copies it into image, top
// row of the picture first (the library keeps its rows bottom up).  False when
// the conversion fails or the library's row length is not the 4 x width bytes
// the buffer is laid out with; on success every byte of the buffer has been
// written by the copy.
bool CopyAs32Bits(FIBITMAP* bitmap, SourceImage& image) {
  if (CopyRowsDirectly(bitmap, image)) {
    FreeImage_Unload(bitmap);
    return true;
  }
  FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
  FreeImage_Unload(bitmap);
  if (converted == nullptr) return false;
  unsigned pitch = FreeImage_GetPitch(converted);
  bool sound = FreeImage_HasPixels(converted) && FreeImage_GetBPP(converted) == 32 &&
               FreeImage_GetWidth(converted) == static_cast<unsigned>(image.width) &&
               FreeImage_GetHeight(converted) == static_cast<unsigned>(image.height) &&
               static_cast<uint64_t>(pitch) == 4ull * static_cast<uint64_t>(image.width) &&
               pitch <= static_cast<unsigned>(std::numeric_limits<int>::max());
  if (sound) {
    FreeImage_ConvertToRawBits(reinterpret_cast<BYTE*>(image.pixels.data()), converted,
                               static_cast<int>(pitch), 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                               TRUE);
  }
  FreeImage_Unload(converted);
  return sound;
}

// PNG, JPEG and GIF through the library, from the bytes in memory.
bool LoadWithLibrary(FREE_IMAGE_FORMAT format, FIMEMORY* memory, const uint8_t* data, size_t size,
                     SourceImage& image) {
  if (!HeaderSizeAcceptable(format, memory, data, size)) return false;
  FreeImage_SeekMemory(memory, 0, SEEK_SET);
  FIBITMAP* bitmap = FreeImage_LoadFromMemory(format, memory, 0);
  if (bitmap == nullptr) return false;
  unsigned width = FreeImage_GetWidth(bitmap);
  unsigned height = FreeImage_GetHeight(bitmap);
  if (!FreeImage_HasPixels(bitmap) ||
      CheckDecodedSize(width, height, size) != DecodeStatus::kDecoded ||
      !AllocatePixels(image, size_t{width} * height)) {
    FreeImage_Unload(bitmap);
    ClearImage(image);
    return false;
  }
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  if (!CopyAs32Bits(bitmap, image)) {
    ClearImage(image);
    return false;
  }
  return true;
}

}  // namespace

bool LoadSourceImageFromBytes(SourceImage& image, const uint8_t* data, size_t size) {
  ClearImage(image);
  if (data == nullptr || size == 0 || size > std::numeric_limits<DWORD>::max()) return false;
  ImageFormat format = SniffImageFormat(data, size);
  if (format == ImageFormat::kTga || format == ImageFormat::kPcx || format == ImageFormat::kBmp) {
    return LoadWithOwnDecoder(format, data, size, image);
  }
  FREE_IMAGE_FORMAT libraryFormat = format == ImageFormat::kPng    ? FIF_PNG
                                    : format == ImageFormat::kJpeg ? FIF_JPEG
                                    : format == ImageFormat::kGif  ? FIF_GIF
                                                                   : FIF_UNKNOWN;
  if (libraryFormat == FIF_UNKNOWN) return false;
  PrepareLibrary();
  // The library only reads from a memory stream it did not allocate.
  FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size));
  if (memory == nullptr) return false;
  bool loaded = LoadWithLibrary(libraryFormat, memory, data, size, image);
  FreeImage_CloseMemory(memory);
  return loaded;
}

bool LoadSourceImage(SourceImage& image, const std::string& path, ByteBuffer& bytes) {
  ClearImage(image);
  const bool loaded = ReadWholeFile(path, bytes, kMaxFileBytes) == ReadResult::Read &&
                      LoadSourceImageFromBytes(image, bytes.data(), bytes.size());
  bytes.clear();
  return loaded;
}

bool LoadSourceImage(SourceImage& image, const std::string& path) {
  ByteBuffer bytes;
  return LoadSourceImage(image, path, bytes);
}

}  // namespace kaltex
