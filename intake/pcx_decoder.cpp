// ZSoft PCX: 8 bits in one plane with the 256-colour palette at the end of
// the file, 24 bits as three planes, 4 bits (one plane of 4 bits or four
// planes of 1 bit) with the 16-colour palette of the header, and black and
// white in one plane of 1 bit.
// Raw or run-length encoded; runs may continue into the next scan line.
#include <cstring>
#include <vector>

#include "pixel_sink.h"
#include "platform/platform.h"
#include "decoders.h"
#include "intake/intake.h"

namespace kaltex {

namespace {

constexpr size_t kHeaderBytes = PCX_HEADER_BYTES;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kEndPaletteMarker = 12;

struct PcxHeader {
  uint8_t manufacturer = 0;
  uint8_t encoding = 0;
  uint8_t bitsPerPixel = 0;
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  const uint8_t* headerPalette = nullptr;  // 16 x RGB
  uint8_t planes = 0;
  uint16_t bytesPerLine = 0;
};

PcxHeader ReadHeader(ByteReader& reader) {
  PcxHeader h;
  h.manufacturer = reader.U8();
  reader.U8();  // version
  h.encoding = reader.U8();
  h.bitsPerPixel = reader.U8();
  h.xMin = reader.U16();
  h.yMin = reader.U16();
  h.xMax = reader.U16();
  h.yMax = reader.U16();
  reader.Skip(4);  // resolution
  h.headerPalette = reader.Take(48);
  reader.U8();  // reserved
  h.planes = reader.U8();
  h.bytesPerLine = reader.U16();
  reader.Seek(kHeaderBytes);
  return h;
}

bool Supported(const PcxHeader& h) {
  unsigned bits = h.bitsPerPixel, planes = h.planes;
  return (bits == 8 && (planes == 1 || planes == 3)) || (bits == 1 && (planes == 1 || planes == 4)) ||
         (bits == 4 && planes == 1);
}

// The palette of up to 256 colours, from the end of the file for 8 bits in
// one plane (whose image data then ends before it), else from the header.
bool ReadPalette(const uint8_t* data, size_t& dataEnd, const PcxHeader& h,
                 std::vector<uint32_t>& palette) {
  const uint8_t* rgb = h.headerPalette;
  size_t entries = 16;
  uint8_t endPalette[768];
  if (h.bitsPerPixel == 8 && h.planes == 1) {
    if (!ReadPcxPalette(data, dataEnd, endPalette)) return false;
    dataEnd -= PCX_END_PALETTE_BYTES;
    rgb = endPalette;
    entries = 256;
  }
  if (h.bitsPerPixel == 8 && h.planes == 3) return true;
  if (h.bitsPerPixel == 1 && h.planes == 1) {  // monochrome: black and white
    palette = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
    return true;
  }
  for (size_t i = 0; i < entries; ++i) palette.push_back(Rgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  return true;
}

// Fills line (all planes of one scan line) from the stream; a run may have
// begun on the previous line (runLeft, runValue carry it over).
bool ReadLine(ByteReader& reader, bool rle, std::vector<uint8_t>& line, unsigned& runLeft,
              uint8_t& runValue) {
  for (uint8_t& byte : line) {
    if (!rle) {
      byte = reader.U8();
      continue;
    }
    while (runLeft == 0) {
      uint8_t code = reader.U8();
      if (!reader.ok()) return false;
      if (code < 0xC0) {
        runLeft = 1;
        runValue = code;
      } else {
        runLeft = code & 0x3Fu;  // a run of 0 is allowed and skipped
        runValue = reader.U8();
      }
    }
    byte = runValue;
    --runLeft;
  }
  return reader.ok();
}

uint32_t PixelOf(const PcxHeader& h, const std::vector<uint8_t>& line,
                 const std::vector<uint32_t>& palette, uint32_t x) {
  size_t bpl = h.bytesPerLine;
  if (h.bitsPerPixel == 8) {
    if (h.planes == 3) return Rgb(line[x], line[bpl + x], line[2 * bpl + x]);
    return palette[line[x]];
  }
  if (h.bitsPerPixel == 4) return palette[(line[x / 2] >> (x % 2 ? 0 : 4)) & 15];
  unsigned index = 0;
  for (unsigned plane = 0; plane < h.planes; ++plane) {
    index |= ((line[plane * bpl + x / 8] >> (7 - x % 8)) & 1u) << plane;
  }
  return palette[index];
}

// Every scan line holds planes x bytesPerLine bytes; a run codes at most
// 63 of them in 2 bytes.
bool DataCanCover(const PcxHeader& h, uint64_t height, size_t available) {
  uint64_t bytes = height * h.planes * h.bytesPerLine;
  uint64_t needed = h.encoding == 1 ? (bytes + 62) / 63 * 2 : bytes;
  return needed <= available;
}

}  // namespace

bool ReadPcxPalette(const uint8_t* data, size_t size, uint8_t* rgb) {
  if (size < kHeaderBytes + PCX_END_PALETTE_BYTES) return false;
  ByteReader header(data, kHeaderBytes);
  const PcxHeader h = ReadHeader(header);
  const uint8_t* end = data + size - PCX_END_PALETTE_BYTES;
  if (!header.ok() || h.manufacturer != kManufacturer || h.bitsPerPixel != 8 || h.planes != 1 ||
      end[0] != kEndPaletteMarker) {
    return false;
  }
  std::memcpy(rgb, end + 1, 768);
  return true;
}

// Manufacturer byte 10, encoding 0 or 1, and a known version.
bool SniffPcx(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes || data[0] != kManufacturer || data[2] > 1) return false;
  uint8_t version = data[1];
  return version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
}

Status DecodePcx(const uint8_t* data, size_t size, DecodedPixels& out) {
  ClearDecoded(out);
  ByteReader header(data, size);
  PcxHeader h = ReadHeader(header);
  if (!header.ok() || h.manufacturer != kManufacturer || h.encoding > 1 || !Supported(h) ||
      h.xMax < h.xMin || h.yMax < h.yMin) {
    return Fault(Reason::Damaged);
  }
  uint64_t width = uint64_t{h.xMax} - h.xMin + 1, height = uint64_t{h.yMax} - h.yMin + 1;
  Status status = CheckDecodedSize(width, height, size);
  if (!status.ok()) return status;
  size_t dataEnd = size;
  std::vector<uint32_t> palette;
  if (uint64_t{h.bytesPerLine} * 8 < width * h.bitsPerPixel ||
      !ReadPalette(data, dataEnd, h, palette) ||
      !DataCanCover(h, height, dataEnd - kHeaderBytes)) {
    return Fault(Reason::Damaged);
  }
  status = AllocateDecoded(out, width, height);
  if (!status.ok()) return status;
  ByteReader reader(data + kHeaderBytes, dataEnd - kHeaderBytes);
  std::vector<uint8_t> line(size_t{h.planes} * h.bytesPerLine);
  PixelSink sink(out, false, false);
  unsigned runLeft = 0;
  uint8_t runValue = 0;
  bool ok = true;
  for (uint64_t y = 0; ok && y < height; ++y) {
    ok = ReadLine(reader, h.encoding == 1, line, runLeft, runValue);
    if (ok) sink.PutRow([&](uint32_t x) { return PixelOf(h, line, palette, x); });
  }
  return FinishDecode(sink, ok, out);
}

}  // namespace kaltex
