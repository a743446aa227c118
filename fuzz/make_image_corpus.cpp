// Writes the seed corpus of the image fuzz target: small valid pictures of
// every format and variant the intake reads, the same picture in each (13 x 7
// pixels, so that rows need padding and no two corners look alike).  The
// unit tests also decode every file here and compare with the image library.
//
//   make_image_corpus <folder>
#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Color and the grey values of TgaRleIndexed rely on this size to stay within a byte, and BmpRle
// splits a row as 4 + 5 + 4 = 13 pixels.
constexpr unsigned kWidth = 13, kHeight = 7;
using Bytes = std::string;

// The picture, y counted from the top: alpha 24-31, red 16-23, green 8-15, blue 0-7.
uint32_t Color(unsigned x, unsigned y) {
  // No channel spills into the next at this size: alpha falls to 255 - 18 * 12 = 39, red reaches
  // 228, green 216, and x ^ y peaks at 15, so blue reaches 255.
  return (uint32_t(255 - (x + y) * 12) << 24) | (uint32_t(x * 19) << 16) |
         (uint32_t(y * 36) << 8) | uint32_t((x ^ y) * 17);
}
// A colour index of the picture, and the palette that goes with it.
unsigned IndexOf(unsigned x, unsigned y, unsigned colors) { return (x * 3 + y * 5) % colors; }
// Valid for i up to 255. Entry 3 has red 111, green 273 % 256 = 17 and blue 252; the writers by
// hand mask off the top byte.
uint32_t PaletteColor(unsigned i) { return 0xFF000000u | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i); }

// Low byte first, and bytes beyond the count are dropped: 0x0200 in two bytes gives 00 02, and a
// Color value in three gives blue, green, red.
void Put(Bytes& b, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b += char(value >> (8 * i));
}
// A failure is printed and the run goes on with the next file. The folder must exist, since fopen
// does not create it.
void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::perror(name.c_str());
  if (f) std::fclose(f);
}

// ---- through the image library ----

FIBITMAP* Picture(unsigned bpp) {
  // For 24 or 32 bits only, as each channel is written as a whole byte. The caller owns the bitmap
  // and hands it to Save or Converted, which unload it.
  FIBITMAP* b = FreeImage_Allocate(kWidth, kHeight, int(bpp));
  for (unsigned y = 0; y < kHeight; ++y) {
    BYTE* row = FreeImage_GetScanLine(b, int(kHeight - 1 - y));
    for (unsigned x = 0; x < kWidth; ++x) {
      uint32_t c = Color(x, y);
      row[x * bpp / 8 + FI_RGBA_RED] = BYTE(c >> 16);
      row[x * bpp / 8 + FI_RGBA_GREEN] = BYTE(c >> 8);
      row[x * bpp / 8 + FI_RGBA_BLUE] = BYTE(c);
      if (bpp == 32) row[x * 4 + FI_RGBA_ALPHA] = BYTE(c >> 24);
    }
  }
  return b;
}

FIBITMAP* Indexed(unsigned bpp) {
  FIBITMAP* b = FreeImage_Allocate(kWidth, kHeight, int(bpp));
  RGBQUAD* pal = FreeImage_GetPalette(b);
  // Fills the whole palette, 2, 16 or 256 entries, so that each index IndexOf can give for this
  // depth has a colour.
  for (unsigned i = 0; i < (1u << bpp); ++i) {
    uint32_t c = PaletteColor(i);
    pal[i] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
  }
  for (unsigned y = 0; y < kHeight; ++y)
    for (unsigned x = 0; x < kWidth; ++x) {
      BYTE index = BYTE(IndexOf(x, y, 1u << bpp));
      // The library packs the index into its bits, so one loop serves 1, 4 and 8 bits a pixel; y
      // is turned over because it counts from the bottom here too.
      FreeImage_SetPixelIndex(b, x, kHeight - 1 - y, &index);
    }
  return b;
}

// Takes ownership of source: the conversion makes a new bitmap, and unloading the old one here
// lets the calls be nested inside Save without a leak.
FIBITMAP* Converted(FIBITMAP* (*convert)(FIBITMAP*), FIBITMAP* source) {
  FIBITMAP* result = convert(source);
  FreeImage_Unload(source);
  return result;
}

// Takes ownership of bitmap and unloads it whether or not the file was saved, so a caller must not
// use it afterwards.
void Save(const std::string& folder, const std::string& name, FREE_IMAGE_FORMAT format,
          FIBITMAP* bitmap, int flags = 0) {
  if (!FreeImage_Save(format, bitmap, (folder + "/" + name).c_str(), flags)) {
    std::fprintf(stderr, "%s: not saved\n", name.c_str());
  }
  FreeImage_Unload(bitmap);
}

void LibraryFiles(const std::string& d) {
  Save(d, "png-rgb.png", FIF_PNG, Picture(24));
  Save(d, "png-rgba.png", FIF_PNG, Picture(32));
  Save(d, "png-pal8.png", FIF_PNG, Indexed(8));
  Save(d, "png-1bit.png", FIF_PNG, Indexed(1));
  Save(d, "jpeg.jpg", FIF_JPEG, Picture(24), JPEG_QUALITYGOOD);
  Save(d, "gif.gif", FIF_GIF, Indexed(8));
  FIBITMAP* transparent = Indexed(4);
  // Index 3 does occur in the picture, for example at x = 1, y = 0, so the file really has
  // transparent pixels.
  FreeImage_SetTransparentIndex(transparent, 3);
  FIBITMAP* gif = FreeImage_ConvertTo8Bits(transparent);
  // Set again on the converted bitmap, so the result does not depend on the conversion carrying
  // the transparency over.
  FreeImage_SetTransparentIndex(gif, 3);
  FreeImage_Unload(transparent);
  Save(d, "gif-transparent.gif", FIF_GIF, gif);
  Save(d, "bmp-24.bmp", FIF_BMP, Picture(24));
  Save(d, "bmp-32.bmp", FIF_BMP, Picture(32));
  Save(d, "bmp-8.bmp", FIF_BMP, Indexed(8));
  Save(d, "bmp-4.bmp", FIF_BMP, Indexed(4));
  Save(d, "bmp-1.bmp", FIF_BMP, Indexed(1));
  Save(d, "bmp-16-555.bmp", FIF_BMP, Converted(FreeImage_ConvertTo16Bits555, Picture(24)));
  Save(d, "bmp-16-565.bmp", FIF_BMP, Converted(FreeImage_ConvertTo16Bits565, Picture(24)));
  // Not the library's RLE8 writer: it leaves the padding of its literals
  // unwritten, so its files differ from run to run.
  Save(d, "tga-24.tga", FIF_TARGA, Picture(24));
  Save(d, "tga-32.tga", FIF_TARGA, Picture(32));
  Save(d, "tga-8-mapped.tga", FIF_TARGA, Indexed(8));
  Save(d, "tga-24-rle.tga", FIF_TARGA, Picture(24), TARGA_SAVE_RLE);
  Save(d, "tga-32-rle.tga", FIF_TARGA, Picture(32), TARGA_SAVE_RLE);
  Save(d, "tga-8-mapped-rle.tga", FIF_TARGA, Indexed(8), TARGA_SAVE_RLE);
}

// ---- by hand: the variants the library does not write ----

// Pixels in stored order: rows from the top or the bottom, columns from the
// left or the right.
void ForEachStored(bool topFirst, bool rightToLeft, const std::function<void(unsigned, unsigned)>& f) {
  // f gets picture coordinates counted from the top left, whatever the stored order. With bottom
  // rows first and right to left, the first call is (12, 6).
  for (unsigned r = 0; r < kHeight; ++r)
    for (unsigned c = 0; c < kWidth; ++c)
      f(rightToLeft ? kWidth - 1 - c : c, topFirst ? r : kHeight - 1 - r);
}

// Gives the 18 header bytes and the id text. A mapDepth of 0 means no colour map; otherwise the
// caller must append mapLength entries before the pixels.
Bytes TgaHeader(int type, int mapDepth, unsigned mapLength, int depth, int descriptor) {
  Bytes b;
  Put(b, 3, 1);  // a 3-byte id field
  Put(b, mapDepth ? 1 : 0, 1);
  Put(b, unsigned(type), 1);
  Put(b, 0, 2);
  Put(b, mapLength, 2);
  Put(b, unsigned(mapDepth), 1);
  Put(b, 0, 4);
  Put(b, kWidth, 2);
  Put(b, kHeight, 2);
  Put(b, unsigned(depth), 1);
  Put(b, unsigned(descriptor), 1);
  // The text must keep the length announced in the first byte, or the map and pixels would be read
  // from the wrong place.
  return b + "id!";
}

// Keeps the top five bits of each channel, so red 228 becomes 28; the shifts are the channel's
// position plus 3. Bit 15 is the attribute bit.
uint32_t To16(uint32_t c, bool opaque) {
  return (opaque ? 0x8000u : 0u) | ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
}

// True colour, raw, in any origin: descriptor bit 5 top, bit 4 right.
Bytes TgaTrueColor(int depth, int descriptor) {
  Bytes b = TgaHeader(2, 0, 0, depth, descriptor);
  // The same descriptor bits go into the header and choose the pixel order, so every origin shows
  // the same picture.
  ForEachStored(descriptor & 0x20, descriptor & 0x10, [&](unsigned x, unsigned y) {
    uint32_t c = Color(x, y);
    // Only depth 16 sets the attribute bit, and it leaves it clear where x + y is a multiple of 3,
    // so both values occur. Depth 15 takes two bytes as well, with the bit clear.
    if (depth <= 16) Put(b, To16(c, depth == 16 && (x + y) % 3 != 0), 2);
    else Put(b, c, depth / 8);
  });
  return b;
}

// Grey or colour-mapped with 32-bit map entries, run-length encoded: runs of
// equal neighbours, the rest as raw packets (crossing rows).
Bytes TgaRleIndexed(bool grey) {
  Bytes b = grey ? TgaHeader(11, 0, 0, 8, 0) : TgaHeader(9, 32, 16, 8, 8);
  // Each map entry gets its own alpha, from 0 for entry 0 to 240 for entry 15, in place of the
  // opaque one of PaletteColor.
  if (!grey) for (unsigned i = 0; i < 16; ++i) Put(b, (PaletteColor(i) & 0xFFFFFF) | (i * 16) << 24, 4);
  std::vector<uint8_t> values;
  ForEachStored(false, false, [&](unsigned x, unsigned y) {
    // Dividing x by 3 makes runs of three in the mapped picture. Grey neighbours all differ, so
    // that file consists of raw packets: eighteen of five pixels and one of a single pixel. Grey
    // peaks at 246.
    values.push_back(uint8_t(grey ? (x * 20 + y) : IndexOf(x / 3, y, 16)));
  });
  for (size_t i = 0; i < values.size();) {
    size_t run = 1;
    while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
    // The low seven bits hold the run length less one, hence the limit of 128; a run of three is
    // stored as 0x82 and the value.
    if (run > 1) { Put(b, 0x80 | unsigned(run - 1), 1); Put(b, values[i], 1); i += run; continue; }
    // A raw packet takes the next five values even where a run starts among them. In the mapped
    // picture the first one begins at value 12, the last of its row, and takes four pixels of the
    // next row.
    size_t raw = std::min<size_t>(5, values.size() - i);
    Put(b, unsigned(raw - 1), 1);
    for (size_t k = 0; k < raw; ++k) Put(b, values[i + k], 1);
    i += raw;
  }
  return b;
}

void TgaFiles(const std::string& d) {
  Write(d, "tga-24-top-left.tga", TgaTrueColor(24, 0x20));
  Write(d, "tga-24-bottom-right.tga", TgaTrueColor(24, 0x10));
  // 0x38 is top (0x20), right (0x10) and 8 alpha bits.
  Write(d, "tga-32-top-right.tga", TgaTrueColor(32, 0x38));
  Write(d, "tga-16-attribute-alpha.tga", TgaTrueColor(16, 0x01));
  Write(d, "tga-15.tga", TgaTrueColor(15, 0x00));
  Write(d, "tga-grey-rle.tga", TgaRleIndexed(true));
  Write(d, "tga-mapped32-rle.tga", TgaRleIndexed(false));
}

// extra is what follows the first 40 header bytes: masks, or the colour table. topDown must match
// the order in which data was built, and has no effect with the 12-byte header.
Bytes BmpFile(unsigned headerBytes, unsigned bits, unsigned compression, bool topDown,
              const Bytes& extra, const Bytes& data) {
  Bytes info;
  Put(info, headerBytes, 4);
  if (headerBytes == 12) {
    Put(info, kWidth, 2); Put(info, kHeight, 2); Put(info, 1, 2); Put(info, bits, 2);
  } else {
    // A negative height marks top-down rows: -7 is stored as 0xFFFFFFF9.
    Put(info, kWidth, 4); Put(info, topDown ? uint32_t(-int(kHeight)) : kHeight, 4);
    Put(info, 1, 2); Put(info, bits, 2); Put(info, compression, 4);
    Put(info, unsigned(data.size()), 4); Put(info, 2835, 4); Put(info, 2835, 4);
    // Colours used is left 0, which means a full table, so an indexed picture must pass 2^bits
    // palette entries.
    Put(info, 0, 8);
  }
  // A longer header takes the start of extra into itself, and zeros fill the rest. For 124 bytes
  // the 16 bytes of masks land at offset 40 and nothing is left for after.
  if (headerBytes > 40) info += extra.substr(0, headerBytes - 40);
  while (info.size() < headerBytes) info += '\0';
  Bytes after = headerBytes > 40 ? extra.substr(std::min<size_t>(extra.size(), headerBytes - 40)) : extra;
  Bytes file = "BM";
  // The pixel offset counts the 14-byte file header too: bmp-core-8 has 14 + 12 + 768 = 794.
  size_t offset = 14 + info.size() + after.size();
  Put(file, unsigned(offset + data.size()), 4); Put(file, 0, 4); Put(file, unsigned(offset), 4);
  return file + info + after + data;
}

Bytes BmpPalette(unsigned colors, unsigned entryBytes) {
  Bytes b;
  for (unsigned i = 0; i < colors; ++i) Put(b, PaletteColor(i) & 0xFFFFFF, int(entryBytes));
  return b;
}

// Rows padded to 4 bytes, stored top-down or bottom-up.
Bytes BmpRows(bool topDown, const std::function<void(Bytes&, unsigned, unsigned)>& pixel) {
  // pixel must append whole bytes. Padding is measured from the row's own start: 39 bytes of
  // 24-bit pixels grow to 40.
  Bytes b;
  for (unsigned r = 0; r < kHeight; ++r) {
    size_t start = b.size();
    for (unsigned x = 0; x < kWidth; ++x) pixel(b, x, topDown ? r : kHeight - 1 - r);
    while ((b.size() - start) % 4) b += '\0';
  }
  return b;
}

// RLE8 with runs, a literal, a delta and an early end; RLE4 with runs of two
// alternating colours, odd literals and an end of line after every row.
Bytes BmpRle(bool rle4) {
  Bytes b;
  for (unsigned r = 0; r < kHeight; ++r) {
    unsigned y = kHeight - 1 - r;
    // In the third stored row, 00 02 04 01 moves four columns right and one row up; then five
    // pixels of index 3 follow, and the loop ends. The pixels skipped, and the rows above, have no
    // data.
    if (!rle4 && r == 2) { Put(b, 0x0200, 2); Put(b, 4, 1); Put(b, 1, 1); Put(b, 5, 1); Put(b, 3, 1); break; }
    // A run of four pixels; in RLE4 its byte holds two indices that alternate, here those of x = 0
    // and x = 1.
    Put(b, 4, 1); Put(b, rle4 ? (IndexOf(0, y, 16) << 4 | IndexOf(1, y, 16)) : IndexOf(0, y, 256), 1);
    Put(b, 0, 1); Put(b, 5, 1);  // a literal of five
    Bytes literal;
    for (unsigned x = 4; x < 9; ++x) {
      unsigned index = IndexOf(x, y, rle4 ? 16 : 256);
      // RLE4 packs two pixels a byte: an even x opens a byte with the high half and the odd x
      // after it fills the low half. The range must therefore start at an even x.
      if (!rle4) literal += char(index);
      else if (x % 2 == 0) literal += char(index << 4);
      else literal.back() = char(literal.back() | index);
    }
    // Literals are padded to an even byte count: five bytes become six in RLE8, three become four
    // in RLE4.
    if (literal.size() % 2) literal += '\0';
    b += literal;
    Put(b, 4, 1); Put(b, rle4 ? 0x5A : 7, 1);
    Put(b, 0, 2);  // end of line
  }
  Put(b, 0x0100, 2);  // end of bitmap
  return b;
}

void BmpFiles(const std::string& d) {
  Write(d, "bmp-24-top-down.bmp", BmpFile(40, 24, 0, true, "", BmpRows(true, [](Bytes& b, unsigned x, unsigned y) {
    Put(b, Color(x, y) & 0xFFFFFF, 3); })));
  Write(d, "bmp-core-8.bmp", BmpFile(12, 8, 0, false, BmpPalette(256, 3), BmpRows(false, [](Bytes& b, unsigned x, unsigned y) {
    Put(b, IndexOf(x, y, 256), 1); })));
  Bytes masks;
  // In the order red, green, blue, alpha; an unusual layout that a reader can only get right by
  // using the masks. The pixel lambda below must place the channels to match.
  for (uint32_t m : {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0x000000FFu}) Put(masks, m, 4);
  Write(d, "bmp-v5-32-masks.bmp", BmpFile(124, 32, 3, false, masks, BmpRows(false, [](Bytes& b, unsigned x, unsigned y) {
    uint32_t c = Color(x, y);
    Put(b, (c >> 24) | ((c >> 16 & 255) << 8) | ((c >> 8 & 255) << 16) | ((c & 255) << 24), 4); })));
  Bytes standard;
  for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) Put(standard, m, 4);
  // The three masks do not cover the top byte, yet it holds the picture's alpha. MakeChannels in
  // the BMP decoder treats just this layout as having alpha there.
  Write(d, "bmp-32-bitfields.bmp", BmpFile(40, 32, 3, false, standard, BmpRows(false, [](Bytes& b, unsigned x, unsigned y) {
    Put(b, Color(x, y), 4); })));
  Write(d, "bmp-16-565-masks.bmp", BmpFile(40, 16, 3, false, masks.substr(0, 0) + [] {
    Bytes m; Put(m, 0xF800, 4); Put(m, 0x07E0, 4); Put(m, 0x001F, 4); return m; }(),
    BmpRows(false, [](Bytes& b, unsigned x, unsigned y) {
      uint32_t c = Color(x, y);
      // Green keeps six bits, so it is shifted by 10 and not 11: green 216 becomes 54.
      Put(b, ((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31), 2); })));
  Write(d, "bmp-rle8-delta.bmp", BmpFile(40, 8, 1, false, BmpPalette(256, 4), BmpRle(false)));
  Write(d, "bmp-rle4.bmp", BmpFile(40, 4, 2, false, BmpPalette(16, 4), BmpRle(true)));
}

// PCX of bits x planes; every scan line padded to an even byte count and
// run-length encoded (rle) or raw.
Bytes Pcx(unsigned bits, unsigned planes, bool rle) {
  // 13 pixels take 2 bytes at 1 bit, 7 at 4 bits and 13 at 8 bits; the next line makes these 2, 8
  // and 14.
  unsigned bytesPerLine = (kWidth * bits + 7) / 8;
  bytesPerLine += bytesPerLine & 1;
  Bytes b;
  Put(b, 10, 1); Put(b, 5, 1); Put(b, rle ? 1 : 0, 1); Put(b, bits, 1);
  // The window is stored by its last column and row, 12 and 6, not by its size.
  Put(b, 0, 4); Put(b, kWidth - 1, 2); Put(b, kHeight - 1, 2); Put(b, 0x00480048, 4);
  b += BmpPalette(16, 3);
  Put(b, 0, 1); Put(b, planes, 1); Put(b, bytesPerLine, 2); Put(b, 1, 2);
  b.resize(128, '\0');
  for (unsigned y = 0; y < kHeight; ++y) {
    // One scan line holds its planes one after another. It starts as zeros because the packed
    // depths add their bits with |=.
    Bytes line(size_t(bytesPerLine) * planes, '\0');
    for (unsigned p = 0; p < planes; ++p)
      for (unsigned x = 0; x < kWidth; ++x) {
        uint32_t c = Color(x, y);
        unsigned index = IndexOf(x, y, bits * planes == 1 ? 2 : 16);  // all alike but 1 bit
        uint8_t& at = reinterpret_cast<uint8_t&>(line[p * bytesPerLine + x * bits / 8]);
        // Planes 0, 1 and 2 take red, green and blue. With four 1-bit planes, plane p holds bit p
        // of the index: at x = 9, y = 0 the index 11 sets bit 6 of byte 1 in planes 0, 1 and 3.
        if (bits == 8) at = uint8_t(planes == 3 ? c >> (16 - 8 * p) : index);
        else if (bits == 4) at |= uint8_t(index << (x % 2 ? 0 : 4));
        else at |= uint8_t(((index >> p) & 1) << (7 - x % 8));
      }
    // Runs may cross from one plane into the next but end with the scan line.
    for (size_t i = 0; i < line.size();) {
      size_t run = 1;
      while (rle && i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
      // A byte with both top bits set is read as a count, so a single value from 0xC0 up needs a
      // count of one: 228 is written C1 E4. The other six bits limit a run to 63.
      if (rle && (run > 1 || uint8_t(line[i]) >= 0xC0)) Put(b, 0xC0 | unsigned(run), 1);
      b += line[i];
      i += run;
    }
  }
  // The header has room for 16 colours only, so the 256 entries follow the pixels, after a marker
  // byte.
  if (bits == 8 && planes == 1) b += '\x0C' + BmpPalette(256, 3);
  return b;
}

void PcxFiles(const std::string& d) {
  Write(d, "pcx-8.pcx", Pcx(8, 1, true));
  Write(d, "pcx-24.pcx", Pcx(8, 3, true));
  Write(d, "pcx-24-raw.pcx", Pcx(8, 3, false));
  Write(d, "pcx-4.pcx", Pcx(4, 1, true));
  Write(d, "pcx-1-4planes.pcx", Pcx(1, 4, true));
  Write(d, "pcx-1.pcx", Pcx(1, 1, true));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // LibraryFiles must run between these two library calls; the other three build their bytes
  // without the library.
  FreeImage_Initialise();
  LibraryFiles(argv[1]);
  TgaFiles(argv[1]);
  BmpFiles(argv[1]);
  PcxFiles(argv[1]);
  FreeImage_DeInitialise();
  return 0;
}
