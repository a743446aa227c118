// The texture list of a loaded map: each distinct texture name of the
// texinfo lump once, in the order the names first occur.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sources/sources.h"
#include "texture_collector.h"

namespace kaltex {
namespace {

constexpr size_t NAME_OFFSET = 40;  // name field inside a texinfo record
constexpr size_t NAME_MAX_BYTES = 31;  // the field's 32nd byte is never part of it

// The name of the record starting at recordStart: up to the first NUL, at
// most 31 bytes, trimmed.  Bytes past the loaded data count as zero.
std::string TextureNameAt(const std::vector<uint8_t>& data, size_t recordStart) {
  std::string name;
  size_t start = recordStart + NAME_OFFSET;
  for (size_t i = start; i < start + NAME_MAX_BYTES && i < data.size() && data[i] != 0; ++i) {
    name += static_cast<char>(data[i]);
  }
  return TrimSpaces(name);
}

bool IsParentComponent(const std::string& name, size_t begin, size_t end) {
  return end - begin == 2 && name[begin] == '.' && name[begin + 1] == '.';
}

// A name that would lead outside the source folder: absolute, with a drive
// or a ".." component ("/" and "\" both separate).
bool IsUnsafeTextureName(const std::string& name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  if (name.find(':') != std::string::npos) return true;
  size_t begin = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (IsParentComponent(name, begin, i)) return true;
      begin = i + 1;
    }
  }
  return false;
}

}  // namespace

void TextureCollector::Add(const std::string& name) {
  if (IsUnsafeTextureName(name)) {
    if (skipped_.insert(name).second) result_.unsafeNames.push_back(name);
    return;
  }
  std::string spelled;
  for (const std::string& part : PathComponents(PosixPath(name))) {
    spelled += (spelled.empty() ? "" : "/") + part;
  }
  if (!listed_.insert(spelled).second) return;
  result_.names.push_back(std::move(spelled));
}

BspTextures ListBspTextures(const BspFile& bsp) {
  TextureCollector collector;
  if (static_cast<size_t>(BSP_TEXINFO_LUMP) < bsp.lumps.size()) {
    const BspLump& lump = bsp.lumps[BSP_TEXINFO_LUMP];
    size_t records = lump.length > 0 ? static_cast<size_t>(lump.length) / BSP_TEXINFO_SIZE : 0;
    size_t record = 0;
    for (; record < records && record * BSP_TEXINFO_SIZE < lump.data.size(); ++record) {
      collector.Add(TextureNameAt(lump.data, record * BSP_TEXINFO_SIZE));
    }
    // The records past the end of the file are all zero: one empty name.
    if (record < records) collector.Add("");
  }
  return collector.Take();
}

}  // namespace kaltex
