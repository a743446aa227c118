// Image intake: decoding one source image into 32-bit pixels (the only code
// that calls the image libraries) and the checks an image must pass.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

// One decoded image: 32-bit pixels (alpha 24-31, red 16-23, green 8-15,
// blue 0-7), rows packed, the top row of the picture first (row y of the
// buffer is row y of the picture counted from the top), each row left to
// right.  The buffer keeps its room when the record is loaded again, so a
// record used for one image after another allocates only for a larger one.
struct SourceImage {
  int32_t width = 0;
  int32_t height = 0;
  PixelBuffer pixels;
  // The extension (lower case, without the dot) under which later engines
  // load a file of this image's format, as it is, in place of a texture:
  // "tga", "png" or "jpg"; "" for a format they do not load (BMP, PCX,
  // GIF).  Told from the content, as the format is.
  const char* replacementExtension = "";
};

// The largest picture, in both directions: an image decoded, and a texture
// taken out as a picture.  16384 pixels a side and 2^26 pixels (8192 x
// 8192, a buffer of 256 MiB) in all.  A real texture never comes near; a
// damaged or hostile header easily claims more.
constexpr uint32_t PICTURE_MAX_SIDE = 16384;
constexpr uint64_t PICTURE_MAX_PIXELS = uint64_t{1} << 26;
inline bool PictureFits(uint64_t width, uint64_t height) {
  return width <= PICTURE_MAX_SIDE && height <= PICTURE_MAX_SIDE &&
         width * height <= PICTURE_MAX_PIXELS;
}

// The extensions of the image formats read: lower case, without the dot, in
// the order a map texture's image is looked for (".tga" first).
std::vector<std::string> ImageExtensions();
// The extensions later engines load a picture under in place of a texture
// ("tga", "png", "jpg"), each once.
std::vector<std::string> ReplacementExtensions();

// Ok when loaded; otherwise the record is left empty (its buffer's room
// kept) and the status says why: path + ": unable to read! (" + why + ")".
// The file is read into bytes (emptied again after the load), whose room a
// caller keeps from one image to the next.  The format comes from the
// content: TGA, PCX and BMP go through our own bounds-checked decoders,
// JPEG and plain PNG through libjpeg and libpng directly, every other kind
// (GIF, palette PNG, CMYK JPEG, a file either library warns about) through
// the image library.  Reasons: NotImage (another format), Damaged (the data
// does not cover what the header claims), TooLarge (beyond the size ceiling
// of 16384 pixels a side, 8192 x 8192 in all; the detail is the size
// claimed), NoMemory for the picture, or the reasons of reading the file
// (NotFound, Io, ...).  A failed allocation of a reader's own small tables
// throws std::bad_alloc.  When read is given, it receives the file as it was
// when opened (whatever happens to it afterwards).  With keepBytes, bytes
// keep the file's bytes after a successful load (a caller that copies the
// file as it was read).
Status LoadSourceImage(SourceImage& image, const std::string& path, ByteBuffer& bytes,
                       FileIdentity* read = nullptr, bool keepBytes = false);
// The same from a file's bytes in memory; the message has no path.
Status LoadSourceImageFromBytes(SourceImage& image, const uint8_t* data, size_t size);

// Encoding for the way back (-EXport, whose policy is the driver's): the
// image library is called from this module alone, so the encoder sits here
// beside the decoders.
// A PNG of width x height pixels (colour words as above, top row first): RGB,
// or with withAlpha RGBA (RGB all the same when every pixel is opaque).  False
// when the library cannot make it.
bool EncodePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool withAlpha,
               std::vector<uint8_t>& png);
// The same from width x height pixels at pixels.
bool EncodePng(int32_t width, int32_t height, const uint32_t* pixels, bool withAlpha,
               std::vector<uint8_t>& png);

// The palette of a 256-colour PCX (8 bits in one plane): byte 12, then red,
// green and blue of each colour, as the last PCX_END_PALETTE_BYTES of the
// file (Quake II's pics/colormap.pcx).  It looks at the header (the first
// PCX_HEADER_BYTES) and at those last bytes alone: a caller may hand over
// just the two, one after the other.  False when they are not those of such
// a file; rgb then is left as it was.  The image reader takes its colours
// from here too.
constexpr size_t PCX_HEADER_BYTES = 128;
constexpr size_t PCX_END_PALETTE_BYTES = 1 + 768;
bool ReadPcxPalette(const uint8_t* data, size_t size, uint8_t* rgb);

// What an image must pass besides loading.
struct IntakeRules {
  bool powerOfTwoOnly = false;  // refuse sides that are not powers of two
  // The texture is 1/shrink the image's size: the checks are of that size.
  uint32_t shrink = 1;
  // The file's bytes are kept in bytes after a successful intake.
  bool keepFile = false;
};
// Loads (LoadSourceImage) and checks one entry; a refusal carries the
// message to show.
Status IntakeEntry(const std::string& entry, const IntakeRules& rules, SourceImage& image,
                   ByteBuffer& bytes, FileIdentity* read = nullptr);

}  // namespace kaltex
