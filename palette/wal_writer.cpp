// The .wal texture writer: a 100-byte little-endian header and four mip
// levels of palette indices, written to a temporary file that replaces the
// target only once it is complete.
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

constexpr size_t WAL_NAME_BYTES = 32;
constexpr size_t WAL_HEADER_BYTES = 100;
constexpr int WAL_LEVELS = 4;

// The header of a .wal file, field by field.
struct WalHeader {
  std::string name;  // at most WAL_NAME_BYTES
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<uint32_t, WAL_LEVELS> offsets{};
  std::string nextName;  // at most WAL_NAME_BYTES; empty when none
  uint32_t surfaceFlags = 0;
  uint32_t contentFlags = 0;
  uint32_t surfaceValue = 0;
};

using WalHeaderBytes = std::array<uint8_t, WAL_HEADER_BYTES>;

void PutU32(WalHeaderBytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// The name, then zero bytes up to the field's width.
void PutName(WalHeaderBytes& bytes, size_t at, const std::string& name) {
  for (size_t i = 0; i < WAL_NAME_BYTES; ++i) {
    bytes[at + i] = i < name.size() ? uint8_t(name[i]) : 0;
  }
}

WalHeaderBytes EncodeWalHeader(const WalHeader& header) {
  WalHeaderBytes bytes{};
  PutName(bytes, 0, header.name);
  PutU32(bytes, 32, header.width);
  PutU32(bytes, 36, header.height);
  for (int level = 0; level < WAL_LEVELS; ++level) {
    PutU32(bytes, 40 + 4 * size_t(level), header.offsets[size_t(level)]);
  }
  PutName(bytes, 56, header.nextName);
  PutU32(bytes, 88, header.surfaceFlags);
  PutU32(bytes, 92, header.contentFlags);
  PutU32(bytes, 96, header.surfaceValue);
  return bytes;
}

std::string WithWalExtension(const std::string& path) {
  if (path.size() >= 4) {
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".wal") return path;
  }
  return path + ".wal";
}

// Header sizes and level offsets from the actual level sizes; false for an
// image whose pixel count disagrees with its size, or whose file would not
// fit the header's 32-bit offsets.
bool FillLayout(const SourceImage& image, WalHeader& header) {
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != uint64_t(image.width) * uint64_t(image.height)) {
    return false;
  }
  uint64_t position = WAL_HEADER_BYTES;
  for (int level = 0; level < WAL_LEVELS; ++level) {
    header.offsets[size_t(level)] = uint32_t(position);
    position += WalLevelBytes(image.width, image.height, level);
    if (position > std::numeric_limits<uint32_t>::max()) return false;
  }
  header.width = uint32_t(image.width);
  header.height = uint32_t(image.height);
  return true;
}

int ReportUnwritable(const std::string& path) {
  PrintLine(path + ": unable to write!");
  return WAL_WRITE_FAILED;
}

// Writes header and levels to a temporary file and renames it over the
// target; the target stays as it was unless everything went through.
bool StoreWal(const std::string& path, const WalHeaderBytes& header,
              const std::vector<uint8_t>& levels) {
  const int handle = CreateReplacement(path);
  if (handle == NO_HANDLE) return false;
  if (WriteAt(handle, 1, header.data(), header.size()) != header.size() ||
      WriteAt(handle, 0, levels.data(), levels.size()) != levels.size()) {
    AbandonReplacement(handle);
    return false;
  }
  return CommitReplacement(handle);
}

}  // namespace

int WriteWalTexture(const SourceImage& image, const std::string& targetPath,
                    const Palette& palette, uint32_t alphaThreshold) {
  if (targetPath.empty()) return WAL_NOT_WRITTEN;
  const std::string path = WithWalExtension(targetPath);
  // A texture that cannot get a file is a texture not written: say so.
  if (!HandleAvailable()) return ReportUnwritable(path);

  WalHeader header;
  FindNextFrame(path, header.name, header.nextName);
  if (header.name.size() > WAL_NAME_BYTES || header.nextName.size() > WAL_NAME_BYTES) {
    PrintLine(path + ": texture name too long!");
    return WAL_NOT_WRITTEN;
  }
  if (!FillLayout(image, header)) return ReportUnwritable(path);

  PrintLine("Writing " + path + "...");
  if (!header.nextName.empty()) PrintLine("Next frame: " + header.nextName);
  std::vector<uint8_t> levels;
  if (!EncodeWalLevels(image, palette, alphaThreshold, levels) ||
      !StoreWal(path, EncodeWalHeader(header), levels)) {
    return ReportUnwritable(path);
  }
  return WAL_WRITTEN;
}
