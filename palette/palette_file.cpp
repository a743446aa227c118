// The .act palette: 768 bytes, red, green and blue for each of 256 entries.
#include <string>

#include "palette/palette.h"

namespace kaltex {
namespace {

constexpr int64_t ACT_FILE_SIZE = 768;

Status PaletteFailure(int code) {
  switch (code) {
    case 1: return Status::Fail(1, "Palette file not found or unspecified");
    case 2: return Status::Fail(2, "No handle available");
    case 3: return Status::Fail(3, "I/O error");
    default: return Status::Fail(4, "Specified palette is not an .ACT file");
  }
}

}  // namespace

Status LoadPalette(Palette& palette, const std::string& path) {
  palette = Palette{};
  if (path.empty() || !IsFile(path)) return PaletteFailure(1);
  InputFile file;
  OpenResult opened = file.Open(path);
  if (opened == OpenResult::NoHandle) return PaletteFailure(2);
  if (opened != OpenResult::Opened) return PaletteFailure(3);
  if (file.Length() != ACT_FILE_SIZE) return PaletteFailure(4);
  uint8_t bytes[ACT_FILE_SIZE];
  // The file shrank or could not be read.
  if (file.ReadAt(0, bytes, sizeof bytes) != sizeof bytes) return PaletteFailure(3);
  ByteReader reader(bytes, sizeof bytes);
  palette.colors.resize(256);
  for (uint32_t& color : palette.colors) {
    uint8_t red = 0, green = 0, blue = 0;
    reader.U8(red);
    reader.U8(green);
    reader.U8(blue);
    color = 0xFF000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
  }
  palette.count = 256;
  PreparePaletteSearch(palette);
  return Status::Ok();
}

}  // namespace kaltex
