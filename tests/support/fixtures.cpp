/*
 * Builds test inputs in memory and reads results back. The byte writers underlie the TGA, PCX and
 * pak builders, which return whole files as strings, while palettes start as 0xAARRGGBB words that
 * become either .act bytes or palette records. The .wal readers take their fields through
 * ReadLe32. Only the zip, attribute and ReadWal helpers touch the disk.
 */
#include "support/fixtures.h"

#include <sys/xattr.h>
#include <zip.h>

#include <stdexcept>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace support {

namespace {

// Grows only, never cuts, so a field can be patched in the middle of a longer string without
// losing what follows.
void Grow(std::string& bytes, size_t size) {
  if (bytes.size() < size) bytes.resize(size, '\0');
}

}  // namespace

// Bits above the low 16 are dropped: 65537 is stored as 1.
void PutLe16(std::string& bytes, size_t at, uint32_t value) {
  Grow(bytes, at + 2);
  for (size_t i = 0; i < 2; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  Grow(bytes, at + 4);
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutBe32(std::string& bytes, size_t at, uint32_t value) {
  Grow(bytes, at + 4);
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// Uses at(), so a field reaching past the end throws std::out_of_range instead of reading stray
// memory. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended into the higher
// bits.
uint32_t ReadLe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes.at(at + i))) << (8 * i);
  return value;
}

std::vector<uint32_t> Colors(const std::function<uint32_t(uint32_t index)>& colorOf) {
  std::vector<uint32_t> colors;
  for (uint32_t i = 0; i < 256; ++i) colors.push_back(colorOf(i));
  return colors;
}

std::vector<uint32_t> GreyColors() {
  return Colors([](uint32_t i) { return Rgb(i, i, i); });
}

std::vector<uint32_t> RampColors(const std::function<uint32_t(uint32_t ramp)>& hueOf) {
  std::vector<uint32_t> colors(256);
  for (uint32_t ramp = 0; ramp < 16; ++ramp) {
    const uint32_t hue = hueOf(ramp);
    const uint32_t r = (hue >> 16) & 255, g = (hue >> 8) & 255, b = hue & 255;
    for (uint32_t shade = 0; shade < 16; ++shade) {
      // Shade runs from 1/16 to 16/16 of the hue, rounded down: a channel of 255 gives 15 at shade
      // 0 and 255 at shade 15. The last entry of a ramp is thus exactly its hue.
      colors[ramp * 16 + shade] = Rgb(r * (shade + 1) / 16, g * (shade + 1) / 16, b * (shade + 1) / 16);
    }
  }
  return colors;
}

kaltex::Palette MakePalette(const std::vector<uint32_t>& colors) {
  kaltex::Palette palette;
  palette.colors = colors;
  palette.count = static_cast<int32_t>(colors.size());
  return palette;
}

// Entries are applied in order, so a repeated index keeps its last colour. Indices must lie in 0
// to 255, as they are used unchecked.
kaltex::Palette PaletteWith(std::initializer_list<std::pair<int, uint32_t>> entries,
                            uint32_t rest) {
  std::vector<uint32_t> colors(256, rest);
  for (const auto& entry : entries) colors[size_t(entry.first)] = entry.second;
  return MakePalette(colors);
}

// Entries 40 and 30 differ from the colour by 2 in red, one above and one below, which makes the
// tie.
kaltex::Palette ColourAt255() {
  return PaletteWith(
      {{255, Rgb(195, 90, 45, 0)}, {40, Rgb(197, 90, 45, 0)}, {30, Rgb(193, 90, 45, 0)}});
}

std::string ActBytes(const std::vector<uint32_t>& colors) {
  std::string bytes;
  for (uint32_t c : colors) {
    bytes += static_cast<char>((c >> 16) & 255);
    bytes += static_cast<char>((c >> 8) & 255);
    bytes += static_cast<char>(c & 255);
  }
  return bytes;
}

std::string GreyAct() { return ActBytes(GreyColors()); }

std::string DistinctAct() {
  return ActBytes(Colors([](uint32_t i) { return Rgb(i, (i * 7) & 255, 255 - i); }));
}

std::string SmallAct() {
  return ActBytes(Colors([](uint32_t i) {
    const uint32_t first[3] = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 0, 255)};
    return i < 3 ? first[i] : Rgb(40, 40, 40);
  }));
}

// The C++ standard fixes the output of std::mt19937, so a seed gives the same bytes with any
// standard library.
std::string RandomAct(uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(768, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 255);
  return bytes;
}

std::string Tga(int width, int height, const std::function<uint32_t(int x, int y)>& argbAt,
                bool alpha, bool topFirst) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  PutLe16(bytes, 12, uint32_t(width));
  PutLe16(bytes, 14, uint32_t(height));
  bytes[16] = static_cast<char>(alpha ? 32 : 24);
  bytes[17] = static_cast<char>((topFirst ? 0x20 : 0) | (alpha ? 8 : 0));  // origin, alpha bits
  bytes.reserve(bytes.size() + size_t(width) * size_t(height) * (alpha ? 4 : 3));
  for (int row = 0; row < height; ++row) {
    // Row counts in file order and y from the top: with height 3 and bottom row first, row 0 asks
    // for y = 2.
    const int y = topFirst ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = argbAt(x, y);
      // TGA stores blue first, then green, red and, in 32-bit pictures, alpha.
      bytes += static_cast<char>(p & 255);
      bytes += static_cast<char>((p >> 8) & 255);
      bytes += static_cast<char>((p >> 16) & 255);
      if (alpha) bytes += static_cast<char>(p >> 24);
    }
  }
  return bytes;
}

uint32_t ActColor(const std::string& act, uint8_t index) {
  return uint32_t(uint8_t(act[index * 3u])) << 16 | uint32_t(uint8_t(act[index * 3u + 1])) << 8 |
         uint32_t(uint8_t(act[index * 3u + 2]));
}

// Height comes from the pixel count, so width must not be 0 and the count should be a multiple of
// it; pixels of an incomplete last row are left out.
std::string Tga(int width, const std::vector<uint32_t>& argbTopFirst) {
  const int height = int(argbTopFirst.size()) / width;
  return Tga(width, height, [&](int x, int y) { return argbTopFirst[size_t(y) * size_t(width) + size_t(x)]; });
}

std::string SolidTga(uint8_t red, uint8_t green, uint8_t blue, int width, int height) {
  return Tga(width, height, [=](int, int) { return Rgb(red, green, blue); }, false);
}

std::string Pcx(int width, int height, const std::function<uint8_t(int x, int y)>& indexAt) {
  // A width of 5 gives lines of 6 bytes; the sixth is filled with index 0 below.
  const int lineBytes = width + (width & 1);  // lines hold an even count
  std::string header(128, '\0');
  header[0] = 10;  // manufacturer
  header[1] = 5;   // version
  header[2] = 1;   // run-length encoded
  header[3] = 8;   // bits per plane
  // The header holds the last column and row, not the size, hence the minus one.
  PutLe16(header, 8, uint32_t(width - 1));
  PutLe16(header, 10, uint32_t(height - 1));
  header[65] = 1;  // planes
  PutLe16(header, 66, uint32_t(lineBytes));
  header[68] = 1;  // colour palette
  std::string body;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < lineBytes; ++x) {
      const unsigned char index = x < width ? indexAt(x, y) : 0;
      // A byte with both top bits set is a run count in PCX, so an index from 192 up cannot stand
      // alone: 200 is written as C1 C8, a run of one. Smaller indices are written as they are.
      if (index >= 0xC0) body += static_cast<char>(0xC1);  // a run of one
      body += static_cast<char>(index);
    }
  }
  // The byte 0x0C marks the 768 palette bytes that end the file.
  std::string palette(1, '\x0C');
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(255 - i), char(i / 2)};
  return header + body + palette;
}

namespace {

// A name filling all 32 bytes has no NUL; find then returns npos and the whole field is kept.
std::string NameField(const std::string& bytes, size_t at) {
  const std::string field = bytes.substr(at, 32);
  return field.substr(0, field.find('\0'));
}

}  // namespace

// Fields are filled in even when the file turns out not to be valid, so a test can look at what
// was wrong. Below 100 bytes, the header's size, only bytes is set.
WalFile ParseWal(const std::string& bytes) {
  WalFile wal;
  wal.bytes = bytes;
  if (bytes.size() < 100) return wal;
  wal.name = NameField(bytes, 0);
  wal.width = ReadLe32(bytes, 32);
  wal.height = ReadLe32(bytes, 36);
  for (size_t l = 0; l < 4; ++l) wal.offsets[l] = ReadLe32(bytes, 40 + 4 * l);
  wal.next = NameField(bytes, 56);
  wal.flags = ReadLe32(bytes, 88);
  wal.contents = ReadLe32(bytes, 92);
  wal.value = ReadLe32(bytes, 96);
  // Levels must follow the header without gaps: a 16 x 16 picture needs offsets 100, 356, 420 and
  // 436 and a size of 440. The sum is 64 bits wide so that huge sizes in a broken header do not
  // wrap round to a matching offset.
  uint64_t expected = 100;
  for (int l = 0; l < 4; ++l) {
    if (wal.offsets[l] != expected) return wal;
    expected += uint64_t(wal.width >> l) * (wal.height >> l);
  }
  // Valid also demands zero flags, contents and value, and no bytes after the last level.
  wal.valid = bytes.size() == expected && wal.flags == 0 && wal.contents == 0 && wal.value == 0;
  if (wal.valid) {
    for (int l = 0; l < 4; ++l) {
      wal.levels[l] = bytes.substr(wal.offsets[l], size_t(wal.width >> l) * (wal.height >> l));
    }
  }
  return wal;
}

// Trusts the header instead of checking it as ParseWal does, so it also works on files whose flags
// are set. An offset past the end makes substr throw.
std::vector<std::string> LevelRows(const std::string& wal, int level) {
  const uint32_t width = ReadLe32(wal, 32) >> level, height = ReadLe32(wal, 36) >> level;
  const uint32_t offset = ReadLe32(wal, 40 + 4 * size_t(level));
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < height; ++y) rows.push_back(wal.substr(offset + y * width, width));
  return rows;
}

// A file that cannot be opened reads as empty and comes back with valid false.
WalFile ReadWal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return ParseWal(buffer.str());
}

// Data starts after the 12-byte header, and offset ends up at the directory: files of 5 and 3
// bytes lie at 12 and 17, the directory at 20.
std::string Pak(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string body, directory;
  uint32_t offset = 12;
  for (const auto& file : files) {
    std::string entry = file.first;
    // Names longer than 56 bytes are cut; shorter ones are padded with NULs.
    entry.resize(56, '\0');
    entry += std::string(8, '\0');
    PutLe32(entry, 56, offset);
    PutLe32(entry, 60, uint32_t(file.second.size()));
    directory += entry;
    body += file.second;
    offset += uint32_t(file.second.size());
  }
  std::string pak = "PACK" + std::string(8, '\0');
  PutLe32(pak, 4, offset);
  PutLe32(pak, 8, uint32_t(directory.size()));
  return pak + body + directory;
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
              bool store) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot write " + path);
  for (const auto& file : files) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // files must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, file.second.data(), file.second.size(), 0);
    const zip_int64_t index = zip_file_add(archive, file.first.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("cannot add " + file.first);
    zip_set_file_compression(archive, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // The archive is written here, so most write errors, such as a full disk, show up only now.
  if (zip_close(archive) != 0) throw std::runtime_error("cannot close " + path);
}

bool HasTextureOrigin(const std::string& path) {
  // With a size of 0 getxattr only reports the value's length; an empty value counts as no note.
  return getxattr(path.c_str(), "user.kaltex.origin", nullptr, 0) > 0;
}

bool FileNotesWork(const std::string& folder) {
  const std::string probe = folder + "/.notes-probe";
  { std::ofstream(probe) << "x"; }
  const bool works = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  std::remove(probe.c_str());
  return works;
}

void RemoveTextureOrigin(const std::string& path) {
  removexattr(path.c_str(), "user.kaltex.origin");
}

// Header plus four levels, each side halved and rounded down: 16 x 16 gives 100 + 256 + 64 + 16 +
// 4 = 440.
size_t WalSize(int width, int height) {
  size_t total = 100;
  for (int level = 0; level < 4; ++level) total += size_t(width >> level) * size_t(height >> level);
  return total;
}

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

std::string Spaces(int count) { return std::string(static_cast<size_t>(count), ' '); }

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  // Moving on by one character finds overlaps: "aa" occurs twice in "aaa".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Other characters give one "_" per run and none at the start: " a + b!" becomes "a_plus_b".
std::string TestName(const std::string& text) {
  std::string name;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      name += static_cast<char>(c);
    } else if (c == '+') {
      name += "plus";
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
    if (name.size() >= 60) break;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // Adding "plus" to 59 characters makes 63, so the length is cut once more here. Text without a
  // usable character becomes "empty", since a test name may not be blank.
  return name.empty() ? "empty" : name.substr(0, 60);
}

std::string Numbered(const std::string& prefix, int n, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*d", digits, n);
  return prefix + text;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

}  // namespace support
