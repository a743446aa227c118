// Truevision TGA: colour-mapped (1, 9), true-colour (2, 10) and grey (3, 11)
// pictures, raw or run-length encoded, of 8, 15, 16, 24 and 32 bits a pixel,
// stored from the bottom or the top and from either side.
#include <vector>

#include "pixel_sink.h"
#include "platform/platform.h"
#include "decoders.h"

namespace kaltex {

namespace {

constexpr uint8_t kRleBit = 8;  // types 9-11 are types 1-3 run-length encoded

struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t imageType = 0;
  uint16_t mapFirst = 0;
  uint16_t mapLength = 0;
  uint8_t mapDepth = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;
};

// How one stored pixel becomes a colour.
struct TgaLayout {
  uint8_t kind = 0;            // 1 mapped, 2 true colour, 3 grey
  bool rle = false;
  unsigned bytesPerPixel = 0;
  bool attributeAlpha = false;  // 16 bits: the top bit is alpha
  std::vector<uint32_t> palette;
  uint16_t paletteFirst = 0;
};

TgaHeader ReadHeader(ByteReader& reader) {
  TgaHeader h;
  h.idLength = reader.U8();
  h.mapType = reader.U8();
  h.imageType = reader.U8();
  h.mapFirst = reader.U16();
  h.mapLength = reader.U16();
  h.mapDepth = reader.U8();
  reader.U16();  // x origin
  reader.U16();  // y origin
  h.width = reader.U16();
  h.height = reader.U16();
  h.depth = reader.U8();
  h.descriptor = reader.U8();
  return h;
}

bool DirectDepth(unsigned depth) {
  return depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// A colour of 15, 16, 24 or 32 bits (blue first); 8 bits is grey.
uint32_t ColorOf(const uint8_t* p, unsigned bytes, bool attributeAlpha) {
  switch (bytes) {
    case 1:
      return Rgb(p[0], p[0], p[0]);
    case 2: {
      uint32_t word = p[0] | (uint32_t{p[1]} << 8);
      uint32_t alpha = attributeAlpha && !(word & 0x8000) ? 0 : 0xFF;
      return Rgb(((word >> 10) & 31) * 255 / 31, ((word >> 5) & 31) * 255 / 31,
                 (word & 31) * 255 / 31, alpha);
    }
    case 3:
      return Rgb(p[2], p[1], p[0]);
    default:
      return Rgb(p[2], p[1], p[0], p[3]);
  }
}

// Checks the header's fields and reads the colour map; false when damaged.
bool ReadLayout(ByteReader& reader, const TgaHeader& h, TgaLayout& layout) {
  layout.kind = h.imageType & 7;
  layout.rle = (h.imageType & kRleBit) != 0;
  if ((h.imageType & ~(kRleBit | 3)) != 0 || layout.kind == 0 || h.mapType > 1) return false;
  bool depthOk = layout.kind == 1   ? (h.depth == 8 || h.depth == 16)
                 : layout.kind == 2 ? DirectDepth(h.depth)
                                    : h.depth == 8;
  if (!depthOk || (layout.kind == 1 && h.mapType != 1)) return false;
  if (h.mapType == 1 && (!DirectDepth(h.mapDepth) || h.mapLength == 0)) return false;
  layout.bytesPerPixel = (h.depth + 7u) / 8u;
  unsigned alphaBits = h.descriptor & 15;
  reader.Skip(h.idLength);
  unsigned entryBytes = (h.mapDepth + 7u) / 8u;
  const uint8_t* map = h.mapType == 1 ? reader.Take(size_t{h.mapLength} * entryBytes) : nullptr;
  if (!reader.ok()) return false;
  if (layout.kind == 1) {
    layout.paletteFirst = h.mapFirst;
    layout.palette.reserve(h.mapLength);
    for (size_t i = 0; i < h.mapLength; ++i) {
      layout.palette.push_back(ColorOf(map + i * entryBytes, entryBytes, alphaBits > 0));
    }
  }
  layout.attributeAlpha = h.depth == 16 && alphaBits > 0;
  return true;
}

// The colour of one stored pixel; false for an index outside the map.
bool PixelOf(const TgaLayout& layout, const uint8_t* p, uint32_t& color) {
  if (layout.kind != 1) {
    color = ColorOf(p, layout.bytesPerPixel, layout.attributeAlpha);
    return true;
  }
  uint32_t index = layout.bytesPerPixel == 1 ? p[0] : p[0] | (uint32_t{p[1]} << 8);
  if (index < layout.paletteFirst || index - layout.paletteFirst >= layout.palette.size()) {
    return false;
  }
  color = layout.palette[index - layout.paletteFirst];
  return true;
}

bool PutStored(const TgaLayout& layout, const uint8_t* p, uint32_t count, PixelSink& sink) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t color = 0;
    if (!PixelOf(layout, p + size_t{i} * layout.bytesPerPixel, color)) return false;
    sink.Put(color);
  }
  return true;
}

// Packets may run on into the next row, but never past the picture's end.
bool DecodeRle(ByteReader& reader, const TgaLayout& layout, PixelSink& sink) {
  while (!sink.full()) {
    uint8_t packet = reader.U8();
    uint32_t count = (packet & 0x7Fu) + 1;
    if (!reader.ok() || count > sink.left()) return false;
    bool run = (packet & 0x80) != 0;
    const uint8_t* p = reader.Take(size_t{run ? 1 : count} * layout.bytesPerPixel);
    if (p == nullptr) return false;
    if (!run) {
      if (!PutStored(layout, p, count, sink)) return false;
      continue;
    }
    uint32_t color = 0;
    if (!PixelOf(layout, p, color)) return false;
    for (uint32_t i = 0; i < count; ++i) sink.Put(color);
  }
  return true;
}

// Raw rows; true colour and grey row by row through one tight loop.
bool DecodeRaw(ByteReader& reader, const TgaLayout& layout, PixelSink& sink, uint32_t width,
               uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* p = reader.Take(size_t{width} * layout.bytesPerPixel);
    if (p == nullptr) return false;
    if (layout.kind == 1) {
      if (!PutStored(layout, p, width, sink)) return false;
    } else if (layout.bytesPerPixel == 3 || layout.bytesPerPixel == 4) {
      sink.PutRowBgr(p, layout.bytesPerPixel);
    } else {
      sink.PutRow([p, &layout](uint32_t i) {
        return ColorOf(p + size_t{i} * layout.bytesPerPixel, layout.bytesPerPixel,
                       layout.attributeAlpha);
      });
    }
  }
  return true;
}

// The fewest bytes that can hold the pixels: all of them raw, or one packet
// of one pixel for every 128 when run-length encoded.
bool DataCanCover(const TgaLayout& layout, uint64_t pixels, size_t available) {
  uint64_t needed = layout.rle ? (pixels + 127) / 128 * (1 + layout.bytesPerPixel)
                               : pixels * layout.bytesPerPixel;
  return needed <= available;
}

}  // namespace

// No signature: a header whose fields all hold values a TGA can have is
// taken for one (the reader checks the rest).
bool SniffTga(const uint8_t* data, size_t size) {
  if (size < 18 || data[1] > 1) return false;
  uint8_t type = data[2] & ~kRleBit;
  uint8_t depth = data[16];
  bool typeKnown = (type == 1 || type == 2 || type == 3) && (data[2] & ~11) == 0;
  bool depthKnown = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return typeKnown && depthKnown;
}

Status DecodeTga(const uint8_t* data, size_t size, DecodedPixels& out) {
  ClearDecoded(out);
  ByteReader reader(data, size);
  TgaHeader header = ReadHeader(reader);
  TgaLayout layout;
  if (!reader.ok() || !ReadLayout(reader, header, layout)) return Fault(Reason::Damaged);
  Status status = CheckDecodedSize(header.width, header.height, size);
  if (!status.ok()) return status;
  if (!DataCanCover(layout, uint64_t{header.width} * header.height, reader.remaining())) {
    return Fault(Reason::Damaged);
  }
  status = AllocateDecoded(out, header.width, header.height);
  if (!status.ok()) return status;
  bool bottomUp = (header.descriptor & 0x20) == 0;
  bool rightToLeft = (header.descriptor & 0x10) != 0;
  PixelSink sink(out, bottomUp, rightToLeft);
  bool ok = false;
  if (layout.rle) {
    ok = DecodeRle(reader, layout, sink);
  } else {
    ok = DecodeRaw(reader, layout, sink, header.width, header.height);
  }
  return FinishDecode(sink, ok, out);
}

}  // namespace kaltex
