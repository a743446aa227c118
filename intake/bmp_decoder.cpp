// Windows and OS/2 bitmaps: BITMAPCOREHEADER (12 bytes) and BITMAPINFOHEADER
// with its later extensions (40 to 124 bytes); 1, 4, 8, 16, 24 and 32 bits a
// pixel; uncompressed, with bit-field masks, or RLE8 / RLE4; rows stored
// bottom-up (positive height) or top-down (negative height).
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "pixel_sink.h"
#include "platform/platform.h"
#include "decoders.h"

namespace kaltex {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kMaxHeaderBytes = 124;
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

struct BmpHeader {
  uint32_t dataOffset = 0;
  uint32_t headerBytes = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative: top row first
  uint16_t planes = 0;
  uint16_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }

// Reads both file and bitmap headers (and masks stored after a 40-byte one).
BmpHeader ReadHeader(ByteReader& reader) {
  BmpHeader h;
  if (reader.U8() != 'B' || reader.U8() != 'M') reader.Seek(~size_t{0});
  reader.Skip(8);  // file size, reserved
  h.dataOffset = reader.U32();
  h.headerBytes = reader.U32();
  if (h.headerBytes == kCoreHeaderBytes) {
    h.width = reader.U16();
    h.height = reader.U16();
    h.planes = reader.U16();
    h.bits = reader.U16();
    return h;
  }
  h.width = Signed(reader.U32());
  h.height = Signed(reader.U32());
  h.planes = reader.U16();
  h.bits = reader.U16();
  h.compression = reader.U32();
  reader.Skip(12);  // image size, resolution
  h.colorsUsed = reader.U32();
  reader.Skip(4);  // important colours
  bool masksFollow = h.headerBytes == kInfoHeaderBytes && h.compression == kBitFields;
  unsigned maskCount = masksFollow ? 3 : h.headerBytes >= 56 ? 4 : h.headerBytes >= 52 ? 3 : 0;
  for (unsigned i = 0; i < maskCount; ++i) h.masks[i] = reader.U32();
  return h;
}

bool BitsAllowed(const BmpHeader& h) {
  switch (h.compression) {
    case kRgb: return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    case kRle8: return h.bits == 8 && h.height > 0;
    case kRle4: return h.bits == 4 && h.height > 0;
    case kBitFields: return (h.bits == 16 || h.bits == 32) && h.headerBytes != 64;
    default: return false;
  }
}

bool HeaderValid(const BmpHeader& h) {
  bool sizeKnown = h.headerBytes == kCoreHeaderBytes ||
                   (h.headerBytes >= kInfoHeaderBytes && h.headerBytes <= kMaxHeaderBytes);
  return sizeKnown && h.planes == 1 && h.width > 0 && h.height != 0 &&
         h.height != INT32_MIN && BitsAllowed(h);
}

// One colour channel described by a mask: where it sits and how wide it is.
struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  unsigned width = 0;
  uint32_t Expand(uint32_t word, uint32_t absent) const {
    if (mask == 0) return absent;
    uint32_t value = (word & mask) >> shift;
    if (width >= 8) return value >> (width - 8);
    return value * 255 / ((1u << width) - 1);
  }
};

// False for a mask whose bits are not one contiguous field.
bool MakeChannel(uint32_t mask, Channel& channel) {
  channel = Channel{mask, 0, 0};
  if (mask == 0) return true;
  while (!((mask >> channel.shift) & 1)) ++channel.shift;
  uint32_t field = mask >> channel.shift;
  while (channel.width < 32 && ((field >> channel.width) & 1)) ++channel.width;
  return channel.width == 32 || (field >> channel.width) == 0;
}

// The masks in use: given ones for bit fields, else 5-5-5 for 16 bits and
// 8-8-8-8 for 32 bits, whose fourth byte is kept as alpha (as the image
// library reads them; also for bit fields of that same layout).
bool MakeChannels(const BmpHeader& h, Channel (&channels)[4]) {
  uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
  if (h.bits == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 &&
      masks[2] == 0x000000FF && masks[3] == 0) {
    masks[3] = 0xFF000000;
  }
  if (h.compression == kRgb && h.bits == 16) {
    uint32_t standard[4] = {0x7C00, 0x03E0, 0x001F, 0};
    std::copy(standard, standard + 4, masks);
  }
  if (h.compression == kRgb && h.bits == 32) {
    uint32_t standard[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::copy(standard, standard + 4, masks);
  }
  for (int i = 0; i < 4; ++i) {
    if (!MakeChannel(masks[i], channels[i])) return false;
  }
  return true;
}

// The colour table: 2^bits entries, those the file does not give are black.
bool ReadPalette(ByteReader& reader, const BmpHeader& h, std::vector<uint32_t>& palette) {
  if (h.bits > 8) return true;
  size_t entries = size_t{1} << h.bits;
  size_t given = h.headerBytes == kCoreHeaderBytes || h.colorsUsed == 0 || h.colorsUsed > entries
                     ? entries
                     : h.colorsUsed;
  size_t entryBytes = h.headerBytes == kCoreHeaderBytes ? 3 : 4;
  const uint8_t* table = reader.Take(given * entryBytes);
  if (table == nullptr) return false;
  palette.assign(entries, kOpaque);
  for (size_t i = 0; i < given; ++i) {
    const uint8_t* e = table + i * entryBytes;
    palette[i] = Rgb(e[2], e[1], e[0]);
  }
  return true;
}

struct BmpFormat {
  BmpHeader header;
  std::vector<uint32_t> palette;
  Channel channels[4];
  uint64_t stride = 0;  // bytes of one stored row, padded to 4
};

uint32_t PixelOf(const BmpFormat& f, const uint8_t* row, uint32_t x) {
  switch (f.header.bits) {
    case 1: return f.palette[(row[x / 8] >> (7 - x % 8)) & 1];
    case 4: return f.palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
    case 8: return f.palette[row[x]];
    case 24: return Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: break;
  }
  const uint8_t* p = row + x * (f.header.bits / 8u);
  uint32_t word = f.header.bits == 16 ? p[0] | (uint32_t{p[1]} << 8)
                                      : p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                            (uint32_t{p[3]} << 24);
  const Channel* c = f.channels;
  return Rgb(c[0].Expand(word, 0), c[1].Expand(word, 0), c[2].Expand(word, 0),
             c[3].Expand(word, 0xFF));
}

bool DecodeRows(ByteReader& reader, const BmpFormat& f, PixelSink& sink, uint32_t width,
                uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    // The last row needs only its pixels, not its padding.
    uint64_t take = y + 1 < height ? f.stride : (uint64_t{width} * f.header.bits + 7) / 8;
    const uint8_t* row = reader.Take(static_cast<size_t>(take));
    if (row == nullptr) return false;
    if (f.header.bits == 24) {
      sink.PutRowBgr(row, 3);
    } else {
      sink.PutRow([row, &f](uint32_t x) { return PixelOf(f, row, x); });
    }
  }
  return true;
}

// Colour indices of an RLE picture, all 0 to begin with: the pixels the
// stream skips (deltas, an early end) take colour 0.
bool AllocateIndices(std::vector<uint8_t>& indices, size_t count) {
  try {
    indices.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

bool SniffBmp(const uint8_t* data, size_t size) { return StartsWith(data, size, "BM", 2); }

Status DecodeBmp(const uint8_t* data, size_t size, DecodedPixels& out) {
  ClearDecoded(out);
  ByteReader reader(data, size);
  BmpFormat f;
  BmpHeader& h = f.header;
  h = ReadHeader(reader);
  if (!reader.ok() || !HeaderValid(h)) return Fault(Reason::Damaged);
  uint64_t width = static_cast<uint64_t>(h.width);
  uint64_t height = static_cast<uint64_t>(h.height < 0 ? -h.height : h.height);
  Status status = CheckDecodedSize(width, height, size);
  if (!status.ok()) return status;
  reader.Seek(kFileHeaderBytes + h.headerBytes + (h.headerBytes == kInfoHeaderBytes &&
                                                  h.compression == kBitFields ? 12 : 0));
  if (!ReadPalette(reader, h, f.palette) || !MakeChannels(h, f.channels) ||
      !reader.Seek(h.dataOffset)) {
    return Fault(Reason::Damaged);
  }
  bool rle = h.compression == kRle8 || h.compression == kRle4;
  f.stride = (width * h.bits + 31) / 32 * 4;
  // Uncompressed rows must all be there; an RLE stream needs at least 2 bytes.
  uint64_t needed = rle ? 2 : f.stride * (height - 1) + (width * h.bits + 7) / 8;
  if (needed > reader.remaining()) return Fault(Reason::Damaged);
  status = AllocateDecoded(out, width, height);
  if (!status.ok()) return status;
  PixelSink sink(out, h.height > 0, false);
  if (!rle) {
    bool ok = DecodeRows(reader, f, sink, out.width, out.height);
    return FinishDecode(sink, ok, out);
  }
  std::vector<uint8_t> indices;
  if (!AllocateIndices(indices, size_t{out.width} * out.height)) {
    out = DecodedPixels{};
    return Fault(Reason::NoMemory);
  }
  bool ok = DecodeBmpRle(reader, h.compression == kRle4, out.width, out.height, indices);
  for (size_t i = 0; ok && i < indices.size(); ++i) sink.Put(f.palette[indices[i]]);
  return FinishDecode(sink, ok, out);
}

}  // namespace kaltex
