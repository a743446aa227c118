// libFuzzer target for the .wal reader used by -EXport: any bytes either give
// a texture whose level 0 matches its header, or a refusal with a reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wal/wal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kaltex::WalTexture texture;
  const kaltex::Status status = kaltex::ParseWalTexture(data, size, texture);
  if (status.ok()) {
    const kaltex::WalHeader& header = texture.header;
    if (header.width < 1 || header.width > kaltex::WAL_MAX_SIDE || header.height < 1 ||
        header.height > kaltex::WAL_MAX_SIDE ||
        texture.level0.size() != size_t(header.width) * header.height ||
        header.name.size() >= kaltex::WAL_NAME_BYTES + 1) {
      std::abort();
    }
  } else if (status.reason != kaltex::Reason::NotWal || status.detail.empty()) {
    std::abort();  // a refusal always says why
  }
  return 0;
}
