// Quake II map reader: the header, the lump directory and the lump contents.
//
// File layout (little-endian): "IBSP", version 38, then 19 directory entries
// of offset and length (signed 32-bit each), then the lumps.  A map comes from
// outside, so nothing in it is trusted: a negative offset or length rejects
// the map, and a lump is read only as far as the file goes (the rest counts as
// zero bytes), so memory and time stay linear in the size of the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "archives/archives.h"
#include "sources/sources.h"

namespace kaltex {
namespace {

constexpr uint32_t BSP_MAGIC = 0x50534249;  // "IBSP" read little-endian
constexpr int32_t BSP_VERSION = 38;
constexpr size_t BSP_HEADER_SIZE = 8 + 8 * BSP_LUMP_COUNT;
// Larger than any map the game can load.
constexpr uint64_t BSP_MAX_FILE_BYTES = uint64_t{1} << 31;

// The header as the file holds it; bytes past the end of a short file are zero,
// so a directory cut short leaves the remaining lumps with length 0.
struct BspHeader {
  uint32_t magic = 0;
  int32_t version = 0;
  int32_t offsets[BSP_LUMP_COUNT] = {};
  int32_t lengths[BSP_LUMP_COUNT] = {};
};

BspHeader ReadHeader(const uint8_t* data, size_t size) {
  uint8_t bytes[BSP_HEADER_SIZE] = {};
  std::memcpy(bytes, data, std::min(size, BSP_HEADER_SIZE));
  ByteReader in(bytes, sizeof bytes);
  BspHeader header;
  in.U32(header.magic);
  in.I32(header.version);
  for (int k = 0; k < BSP_LUMP_COUNT; ++k) {
    in.I32(header.offsets[k]);
    in.I32(header.lengths[k]);
  }
  return header;
}

// The header checks, in the order they are made.
Status CheckHeader(const BspHeader& header) {
  if (header.magic != BSP_MAGIC) return Fault(Reason::NotMap);
  if (header.version != BSP_VERSION) {
    return Fault(Reason::NotMap, "version " + std::to_string(header.version));
  }
  for (int k = 0; k < BSP_LUMP_COUNT; ++k) {
    if (header.offsets[k] < 0 || header.lengths[k] < 0) {
      const std::string lump = k == BSP_TEXINFO_LUMP ? "texture list" : "lump " + std::to_string(k);
      return Fault(Reason::Damaged, lump + " out of bounds");
    }
  }
  return Status::Ok();
}

// The part of the lump that lies inside the file; data never grows beyond
// what the file holds.
void ReadLump(const uint8_t* data, size_t size, BspLump& lump) {
  lump.data.clear();
  if (lump.length <= 0 || static_cast<uint64_t>(lump.offset) >= size) return;
  size_t available = std::min<size_t>(static_cast<size_t>(lump.length), size - lump.offset);
  lump.data.assign(data + lump.offset, data + lump.offset + available);
}

}  // namespace

Status ReadBsp(BspFile& bsp, const uint8_t* data, size_t size) {
  bsp = BspFile{};
  bsp.lumps.resize(BSP_LUMP_COUNT);
  if (size == 0) return Fault(Reason::Damaged, "empty file");
  BspHeader header = ReadHeader(data, size);
  bsp.magic = header.magic;
  bsp.version = header.version;
  Status status = CheckHeader(header);
  if (!status.ok()) return status;
  for (int k = 0; k < BSP_LUMP_COUNT; ++k) {
    bsp.lumps[k].offset = header.offsets[k];
    bsp.lumps[k].length = header.lengths[k];
    ReadLump(data, size, bsp.lumps[k]);
  }
  return Status::Ok();
}

Status LoadBsp(BspFile& bsp, const std::string& path) {
  bsp = BspFile{};
  bsp.lumps.resize(BSP_LUMP_COUNT);
  if (path.empty()) return LoadFailure(path, Reason::NotFound);
  ByteBuffer bytes;
  Status status = ReadFileOrStored(path, bytes, BSP_MAX_FILE_BYTES);
  // A damaged archive already says "Couldn't load" the archive.
  if (!status.ok() && status.message.rfind("Couldn't load", 0) == 0) return status;
  if (status.ok()) status = ReadBsp(bsp, bytes.data(), bytes.size());
  if (status.ok()) return status;
  return LoadFailure(path, status.reason, status.detail);
}

}  // namespace kaltex
