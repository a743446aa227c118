// Quake II map reader: the header, the lump directory and the lump contents.
//
// File layout (little-endian): "IBSP", version 38, then 19 directory entries
// of offset and length (signed 32-bit each), then the lumps.  A map comes from
// outside, so nothing in it is trusted: a negative offset or length rejects
// the map, and a lump is read only as far as the file goes (the rest counts as
// zero bytes), so memory and time stay linear in the size of the file.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "sources/sources.h"

namespace {

constexpr uint32_t BSP_MAGIC = 0x50534249;  // "IBSP" read little-endian
constexpr int32_t BSP_VERSION = 38;
constexpr size_t BSP_HEADER_SIZE = 8 + 8 * BSP_LUMP_COUNT;

uint32_t ReadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The header as the file holds it; bytes past the end of a short file are zero,
// so a directory cut short leaves the remaining lumps with length 0.
struct BspHeader {
  uint32_t magic = 0;
  int32_t version = 0;
  int32_t offsets[BSP_LUMP_COUNT] = {};
  int32_t lengths[BSP_LUMP_COUNT] = {};
};

BspHeader ReadHeader(int handle) {
  uint8_t bytes[BSP_HEADER_SIZE] = {};
  ReadAt(handle, 1, bytes, sizeof bytes);
  BspHeader header;
  header.magic = ReadLe32(bytes);
  header.version = static_cast<int32_t>(ReadLe32(bytes + 4));
  for (int k = 0; k < BSP_LUMP_COUNT; ++k) {
    header.offsets[k] = static_cast<int32_t>(ReadLe32(bytes + 8 + 8 * k));
    header.lengths[k] = static_cast<int32_t>(ReadLe32(bytes + 12 + 8 * k));
  }
  return header;
}

// Status of the header checks, in the order they are made.
int CheckHeader(const BspHeader& header) {
  if (header.magic != BSP_MAGIC) return BSP_BAD_MAGIC;
  if (header.version != BSP_VERSION) return BSP_BAD_VERSION;
  for (int k = 0; k < BSP_LUMP_COUNT; ++k) {
    if (header.offsets[k] < 0 || header.lengths[k] < 0) return BSP_BAD_LUMP;
  }
  return 0;
}

// Reads the part of the lump that lies inside the file; data never grows
// beyond what the file holds.
void ReadLump(int handle, int64_t fileLength, BspLump& lump) {
  lump.data.clear();
  if (lump.length <= 0 || lump.offset >= fileLength) return;
  int64_t available = std::min<int64_t>(lump.length, fileLength - lump.offset);
  lump.data.resize(static_cast<size_t>(available));
  size_t got = ReadAt(handle, int64_t{lump.offset} + 1, lump.data.data(), lump.data.size());
  lump.data.resize(got);
}

// The checks and reads once the file is open; the caller closes it.
int ReadOpenMap(BspFile& bsp, int handle) {
  int64_t fileLength = FileLength(handle);
  if (fileLength < 0) return BSP_OPEN_FAILED;
  if (fileLength == 0) return BSP_EMPTY_FILE;
  BspHeader header = ReadHeader(handle);
  bsp.magic = header.magic;
  bsp.version = header.version;
  int status = CheckHeader(header);
  if (status != 0) return status;
  for (int k = 0; k < BSP_LUMP_COUNT; ++k) {
    bsp.lumps[k].offset = header.offsets[k];
    bsp.lumps[k].length = header.lengths[k];
    ReadLump(handle, fileLength, bsp.lumps[k]);
  }
  return 0;
}

}  // namespace

int LoadBsp(BspFile& bsp, const std::string& path) {
  bool handleFree = HandleAvailable();
  PrintLine("Loading \"" + path + "\"...");
  FreeBsp(bsp);
  bsp.lumps.resize(BSP_LUMP_COUNT);

  if (path.empty()) return BSP_NO_PATH;
  if (!handleFree) return BSP_NO_HANDLE;
  if (!EntryExists(path, MASK_FILES)) return BSP_NOT_FOUND;
  int handle = OpenBinary(path);
  if (handle == NO_HANDLE) return BSP_OPEN_FAILED;
  int status = ReadOpenMap(bsp, handle);
  Close(handle);
  return status;
}

void FreeBsp(BspFile& bsp) {
  bsp.magic = 0;
  bsp.version = 0;
  bsp.lumps.clear();
  bsp.lumps.shrink_to_fit();
}
