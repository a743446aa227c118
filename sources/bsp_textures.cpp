// The texture list of a loaded map: one image path per distinct texture name
// of the texinfo lump, in the order the names first occur.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "driver/flags.h"
#include "platform/console.h"
#include "sources/sources.h"

namespace {

constexpr size_t NAME_OFFSET = 40;  // name field inside a texinfo record
constexpr size_t NAME_MAX_BYTES = 31;  // the field's 32nd byte is never part of it

std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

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

// Collects the distinct safe names as image paths; each unsafe name is
// reported once.
struct TextureCollector {
  ImageList& list;
  const std::string& sourceFolder;
  std::unordered_set<std::string> listed;
  std::unordered_set<std::string> skipped;

  void Add(const std::string& name) {
    if (IsUnsafeTextureName(name)) {
      if (skipped.insert(name).second) PrintLine("Skipping unsafe texture name: \"" + name + "\"");
      return;
    }
    std::string candidate = sourceFolder + name + ".tga";
    if (listed.insert(candidate).second) list.push_back(std::move(candidate));
  }
};

}  // namespace

void ListBspTextures(const BspFile& bsp, ImageList& list, const std::string& sourceFolder,
                     uint32_t& flags) {
  if (list.empty()) list.emplace_back();
  TextureCollector collector{list, sourceFolder, {}, {}};
  collector.listed.insert(list.begin() + 1, list.end());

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
  flags |= FLAG_BSPLIST;
}
