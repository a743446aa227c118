// The Quake II .wal texture: its header, the four mip levels of palette
// indices, the names that chain animation frames, and the safe writer.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "intake/intake.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace kaltex {

constexpr size_t WAL_NAME_BYTES = 32;
constexpr size_t WAL_HEADER_BYTES = 100;
constexpr int WAL_LEVELS = 4;

// The header of a .wal file, field by field (little-endian on disk).
struct WalHeader {
  std::string name;  // texture name, at most WAL_NAME_BYTES
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<uint32_t, WAL_LEVELS> offsets{};
  std::string nextName;  // next animation frame; empty when none
  uint32_t surfaceFlags = 0;
  uint32_t contentFlags = 0;
  uint32_t surfaceValue = 0;
};

std::vector<uint8_t> EncodeWalHeader(const WalHeader& header);
// Reads the first WAL_HEADER_BYTES of data; false with the reason when they
// do not hold a header.
bool DecodeWalHeader(const uint8_t* data, size_t size, WalHeader& header, std::string& why);

// The largest side a texture may have.
constexpr uint32_t WAL_MAX_SIDE = 16384;
// True when the header's size is 1 to WAL_MAX_SIDE on each side and each of
// the four levels lies inside a file of fileSize bytes.
bool WalLayoutFits(const WalHeader& header, uint64_t fileSize);

// A texture read back: its header and level 0, top row first.
struct WalTexture {
  WalHeader header;
  std::vector<uint8_t> level0;
};
// Reads a whole .wal file's bytes; false with the reason when they do not
// hold a texture.
bool ParseWalTexture(const uint8_t* data, size_t size, WalTexture& texture, std::string& why);

// Bytes of mip level 0-3 of a width x height texture: (width >> level) x
// (height >> level); 0 for a level out of range or a size below 1.
uint64_t WalLevelBytes(int32_t width, int32_t height, int level);
// The four mip levels of a texture one after the other, level 0 first, each
// row by row from the first stored (bottom) row: every cell's channels are
// box-averaged from the full-size pixels (truncating), a cell whose mean alpha
// is below alphaThreshold becomes 255, any other its nearest palette colour.
// False (levels empty) when the image's size and pixel count disagree.
bool EncodeWalLevels(const SourceImage& image, const Palette& palette, uint32_t alphaThreshold,
                     std::vector<uint8_t>& levels);

// Texture name and next frame name (empty when none) for a .wal path.
void FindNextFrame(const std::string& path, std::string& textureName, std::string& nextFrame);

// A texture about to be written: where, and its header.
struct WalPlan {
  std::string path;
  WalHeader header;
};

// Status codes of planning and writing a texture.
constexpr int WAL_NOT_WRITTEN = 1;   // refused: nothing to write, or the name is too long
constexpr int WAL_WRITE_FAILED = 2;  // "unable to write!"

// Names and lays out the texture for targetPath (".wal" added when missing).
Status PlanWalTexture(const SourceImage& image, const std::string& targetPath, WalPlan& plan);
// Encodes the levels and stores header and levels through a temporary file
// renamed over the target only when complete.
Status WriteWalTexture(const WalPlan& plan, const SourceImage& image, const Palette& palette,
                       uint32_t alphaThreshold);

}  // namespace kaltex
