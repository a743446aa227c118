// Small Quake II maps built byte by byte for the map-reader tests:
// "IBSP", version, 19 directory entries (offset, length), then the lumps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace bsp_test {

constexpr size_t kHeaderSize = 8 + 8 * 19;
constexpr size_t kRecordSize = 76;
constexpr size_t kNameOffset = 40;

using support::PutLe32;

// One texinfo record: the 32-byte name field (name cut or NUL-padded to 32
// bytes) inside 44 bytes of unrelated data that must be ignored.
inline std::string Record(const std::string& nameField) {
  std::string record(kRecordSize, '\xAB');
  std::string field = nameField.substr(0, 32);
  field.resize(32, '\0');
  record.replace(kNameOffset, 32, field);
  return record;
}

inline std::string Records(const std::vector<std::string>& names) {
  std::string lump;
  for (const std::string& name : names) lump += Record(name);
  return lump;
}

// Header with every directory entry zero.
inline std::string Header(uint32_t version = 38, const std::string& magic = "IBSP") {
  std::string bytes(kHeaderSize, '\0');
  bytes.replace(0, 4, magic.substr(0, 4));
  PutLe32(bytes, 4, version);
  return bytes;
}

inline void SetLump(std::string& bytes, int lump, uint32_t offset, uint32_t length) {
  PutLe32(bytes, 8 + 8 * lump, offset);
  PutLe32(bytes, 12 + 8 * lump, length);
}

// A whole map: lump 0 holds a short entity text, lump 5 the given texinfo
// bytes, both after the directory.
inline std::string Map(const std::string& texinfo, uint32_t version = 38) {
  std::string bytes = Header(version);
  const std::string entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  SetLump(bytes, 0, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(entities.size()));
  bytes += entities;
  SetLump(bytes, 5, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(texinfo.size()));
  bytes += texinfo;
  return bytes;
}

inline std::string MapOf(const std::vector<std::string>& names) { return Map(Records(names)); }


}  // namespace bsp_test
