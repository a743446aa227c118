// libFuzzer target for the map reader: each input is read from memory through
// ReadBsp and ListBspTextures, as the program reads a map file.
//
// Besides what the sanitizers catch, the target aborts on a broken promise of
// the reader: lump data larger than the input, a listed entry that is not
// "./" + safe name + ".tga", or an entry listed twice.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "sources/sources.h"
#include "tests/support/safe_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kaltex::BspFile bsp;
  const kaltex::Status status = kaltex::ReadBsp(bsp, data, size);
  for (const kaltex::BspLump& lump : bsp.lumps) {
    if (lump.data.size() > size) std::abort();
  }
  if (status.ok()) {
    std::unordered_set<std::string> seen;
    for (const std::string& name : kaltex::ListBspTextures(bsp).names) {
      if (!support::SafeEntry("./" + name + ".tga") || !seen.insert(name).second) std::abort();
    }
  } else if ((status.reason != kaltex::Reason::Damaged && status.reason != kaltex::Reason::NotMap) ||
             status.message.empty()) {
    std::abort();  // bytes in memory: no other reason is possible, and it is said
  }
  return 0;
}
