// Palette files, told apart by their extension (the table PALETTE_FORMATS):
// .act and .lmp (768 bytes, red, green and blue for each of 256 entries),
// .pcx (a 256-colour PCX image, whose palette is its last 768 bytes after a
// byte 12) and .pal (JASC-PAL text, or 768 raw bytes).
#include <algorithm>
#include <memory>
#include <utility>
#include <cctype>
#include <string>
#include <vector>

#include "archives/archives.h"
#include "intake/intake.h"
#include "palette/palette.h"

namespace kaltex {
namespace {

constexpr size_t PALETTE_BYTES = 768;
constexpr int64_t JASC_MAX_BYTES = 65536;
// The largest palette file taken from an archive (the game's colormap.pcx
// is 82 KB).
constexpr uint64_t kMostPaletteFileBytes = uint64_t{16} << 20;

// Reads the palette of an open file of length bytes into 768 bytes of red,
// green, blue: Ok when read, Io when the file could not be read, NotPalette
// when it is not a palette of the reader's format.
using PaletteReader = Reason (*)(const InputFile& file, int64_t length, uint8_t* palette);

// The file is there but could not be read; detail is the system's text when
// it gave one.
Status IoError(const std::string& path, const std::string& detail = {}) {
  return Status::Fail(Reason::Io, path + ": I/O error" + (detail.empty() ? "" : " (" + detail + ")"),
                      detail);
}

// 256 colours from 768 bytes of red, green, blue.
void TakeColors(const uint8_t* bytes, Palette& palette) {
  ByteReader reader(bytes, PALETTE_BYTES);
  palette.colors.resize(256);
  for (uint32_t& color : palette.colors) {
    uint8_t red = 0, green = 0, blue = 0;
    reader.U8(red);
    reader.U8(green);
    reader.U8(blue);
    color = 0xFF000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
  }
}

// Reads count bytes at offset, all of them or fails.
bool ReadExactly(const InputFile& file, uint64_t offset, uint8_t* bytes, size_t count) {
  return file.ReadAt(offset, bytes, count) == count;
}

// 768 raw bytes (.act, .lmp).
Reason ReadRawPalette(const InputFile& file, int64_t length, uint8_t* palette) {
  if (length != static_cast<int64_t>(PALETTE_BYTES)) return Reason::NotPalette;
  // The file shrank or could not be read.
  if (!ReadExactly(file, 0, palette, PALETTE_BYTES)) return Reason::Io;
  return Reason::Ok;
}

// A 256-colour PCX, read by the image reader's own rule: only its header
// and its last bytes are read.
Reason ReadPcxPaletteFile(const InputFile& file, int64_t length, uint8_t* palette) {
  constexpr size_t ENDS = PCX_HEADER_BYTES + PCX_END_PALETTE_BYTES;
  if (length < static_cast<int64_t>(ENDS)) return Reason::NotPalette;
  uint8_t ends[ENDS];
  if (!ReadExactly(file, 0, ends, PCX_HEADER_BYTES) ||
      !ReadExactly(file, static_cast<uint64_t>(length) - PCX_END_PALETTE_BYTES,
                   ends + PCX_HEADER_BYTES, PCX_END_PALETTE_BYTES)) {
    return Reason::Io;
  }
  return ReadPcxPalette(ends, ENDS, palette) ? Reason::Ok : Reason::NotPalette;
}

// The lines of a text, without line ends ("\n" or "\r\n") and without spaces
// and tabs at either end.
std::vector<std::string> TrimmedLines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines(1);
  for (uint8_t byte : bytes) {
    if (byte == '\n') lines.emplace_back();
    else lines.back() += static_cast<char>(byte);
  }
  for (std::string& line : lines) {
    size_t begin = line.find_first_not_of(" \t\r");
    size_t end = line.find_last_not_of(" \t\r");
    line = begin == std::string::npos ? "" : line.substr(begin, end - begin + 1);
  }
  return lines;
}

// "r g b": three whole numbers 0 to 255 separated by spaces or tabs.
bool ParseColorLine(const std::string& line, uint8_t* rgb) {
  size_t position = 0;
  for (int channel = 0; channel < 3; ++channel) {
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) ++position;
    size_t start = position;
    unsigned value = 0;
    while (position < line.size() && std::isdigit(static_cast<unsigned char>(line[position])) &&
           position - start < 3) {
      value = value * 10 + static_cast<unsigned>(line[position] - '0');
      ++position;
    }
    if (position == start || value > 255) return false;
    if (position < line.size() && line[position] != ' ' && line[position] != '\t') return false;
    rgb[channel] = static_cast<uint8_t>(value);
  }
  return position == line.size();
}

// JASC-PAL text: "JASC-PAL", "0100", "256", then 256 lines "r g b"; only
// empty lines may follow.
bool ParseJascPalette(const std::vector<uint8_t>& bytes, uint8_t* palette) {
  std::vector<std::string> lines = TrimmedLines(bytes);
  if (lines.size() < 3 + 256 || lines[0] != "JASC-PAL" || lines[1] != "0100" || lines[2] != "256") {
    return false;
  }
  for (size_t i = 0; i < 256; ++i) {
    if (!ParseColorLine(lines[3 + i], palette + 3 * i)) return false;
  }
  for (size_t i = 3 + 256; i < lines.size(); ++i) {
    if (!lines[i].empty()) return false;
  }
  return true;
}

// A .pal: JASC-PAL text, or 768 raw bytes.
Reason ReadPalPalette(const InputFile& file, int64_t length, uint8_t* palette) {
  if (length < 0 || length > JASC_MAX_BYTES) return Reason::NotPalette;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!ReadExactly(file, 0, bytes.data(), bytes.size())) return Reason::Io;
  if (ParseJascPalette(bytes, palette)) return Reason::Ok;
  if (bytes.size() != PALETTE_BYTES) return Reason::NotPalette;
  std::copy(bytes.begin(), bytes.end(), palette);
  return Reason::Ok;
}

// The palette formats: the one place that lists them.  A new format is a row
// here and its reader.
struct PaletteFormatRow {
  const char* extension;  // lower case, without the dot
  PaletteReader reader;
  const char* refusal;    // shown when the file is not a palette of this format
};
constexpr const char* NOT_A_PALETTE = "Specified palette is not a 256-colour palette";
// A name with none of these extensions is read as the first.
constexpr PaletteFormatRow PALETTE_FORMATS[] = {
    {"act", ReadRawPalette, "Specified palette is not an .ACT file"},
    {"pcx", ReadPcxPaletteFile, NOT_A_PALETTE},  // Quake II's pics/colormap.pcx
    {"lmp", ReadRawPalette, NOT_A_PALETTE},  // Quake's gfx/palette.lmp
    {"pal", ReadPalPalette, NOT_A_PALETTE},
};

// The row of the path's extension, compared without regard to letter case.
const PaletteFormatRow* FormatRowOf(const std::string& path) {
  for (const PaletteFormatRow& format : PALETTE_FORMATS) {
    if (HasExtension(path, format.extension)) return &format;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> PaletteExtensions() {
  std::vector<std::string> extensions;
  for (const PaletteFormatRow& format : PALETTE_FORMATS) extensions.push_back(format.extension);
  return extensions;
}

bool NamesPaletteFormat(const std::string& path) {
  return FormatRowOf(path) != nullptr || IsArchiveName(path);
}

std::string PaletteFileFor(const std::string& name) {
  if (NamesPaletteFormat(name)) return name;
  const std::string first = name + "." + PALETTE_FORMATS[0].extension;
  if (IsFile(first)) return first;
  // The game's pics/colormap.pcx first, then the other formats.
  for (const char* extension : {"pcx", "pal", "lmp"}) {
    if (IsFile(name + "." + extension)) return name + "." + extension;
  }
  return first;
}

namespace {

// Opens the palette at path, which may lead into an archive: then file is
// the part of the archive that holds it, and name its name inside (the
// game's pics/colormap.pcx for the archive alone).
Status OpenPalette(const std::string& path, InputFile& file, std::string& name) {
  name = path;
  std::string archivePath, inside;
  if (!SplitArchivePath(path, archivePath, inside)) {
    if (!IsFile(path)) return Refusal(path, Reason::NoPalette);
    const Status opened = file.Open(path);
    if (opened.reason == Reason::NoHandle) return Status::Fail(Reason::NoHandle, "No handle available");
    if (!opened.ok()) return IoError(path, opened.detail);
    return opened;
  }
  Status loaded;
  const std::shared_ptr<const Archive> archive = SharedArchive(archivePath, loaded);
  if (!archive) {
    return Status::Fail(loaded.reason == Reason::NoHandle ? Reason::NoHandle : Reason::NotPalette,
                        loaded.message);
  }
  if (inside.empty()) inside = GAME_PALETTE_NAME;
  name = archivePath + "/" + inside;
  if (archive->Find(inside) == nullptr) return Refusal(name, Reason::NoPalette);
  // Unpacked (or, from a .pak, read in place) into memory: a palette file is small.
  ByteBuffer bytes;
  FileIdentity identity;
  const Status read = ReadFileOrStored(name, bytes, kMostPaletteFileBytes, &identity);
  if (!read.ok()) return Status::Fail(read.reason == Reason::TooLarge ? Reason::NotPalette : Reason::Io, read.message);
  file.Hold(std::move(bytes), identity);
  return Status::Ok();
}

}  // namespace

Status LoadPalette(Palette& palette, const std::string& path) {
  palette = Palette{};
  if (path.empty()) return Status::Fail(Reason::NoPalette, "Palette file not found or unspecified");
  InputFile file;
  std::string name;
  const Status opened = OpenPalette(path, file, name);
  if (!opened.ok()) return opened;
  const PaletteFormatRow* named = FormatRowOf(name);
  const PaletteFormatRow& format = named != nullptr ? *named : PALETTE_FORMATS[0];
  const int64_t length = file.Length();
  if (length < 0) return IoError(name);
  uint8_t bytes[PALETTE_BYTES];
  const Reason read = format.reader(file, length, bytes);
  if (read == Reason::Io) return IoError(name);
  if (read != Reason::Ok) return Status::Fail(Reason::NotPalette, format.refusal);
  TakeColors(bytes, palette);
  palette.count = 256;
  return Status::Ok();
}

}  // namespace kaltex
