// How the map compiler (ericw-tools' qbsp in Quake II mode) reads a
// .wal_json: its load_wal_json_meta and flag-name lists, with jsoncpp and
// the default settings it uses, written here as the reference the tests
// hold kaltex's reading against.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace support {

struct CompilerSurface {
  uint32_t flags = 0;
  uint32_t contents = 0;
  uint32_t value = 0;
  std::string animation;
  std::optional<int32_t> width, height;
};

// What the compiler ends with for a texture whose .wal holds wal (its
// flags, contents, value and next frame) and whose sidecar holds text.  A
// text it cannot parse leaves what the parser had read so far, as there.
CompilerSurface CompilerReads(const std::string& text, const CompilerSurface& wal);

}  // namespace support
