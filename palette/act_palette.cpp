// The .act palette: 768 bytes, red, green and blue for each of 256 entries.
#include <string>

#include "palette/palette.h"
#include "platform/files.h"

namespace {

constexpr int64_t ACT_FILE_SIZE = 768;

}  // namespace

// Returns 0 on success. The old palette is freed first, so any other result leaves an empty one.
int LoadPalette(Palette& palette, const std::string& path) {
  FreePalette(palette);
  if (path.empty() || !EntryExists(path, MASK_FILES)) return 1;
  if (!HandleAvailable()) return 2;
  int handle = OpenBinary(path);
  if (handle == NO_HANDLE) return 3;
  // The length must match exactly: even one trailing byte gives 4.
  if (FileLength(handle) != ACT_FILE_SIZE) {
    Close(handle);
    return 4;
  }
  uint8_t bytes[ACT_FILE_SIZE];
  size_t read = ReadAt(handle, 1, bytes, sizeof bytes);
  Close(handle);
  if (read != sizeof bytes) return 3;  // the file shrank or could not be read
  palette.colors.resize(256);
  for (int i = 0; i < 256; ++i) {
    // Bytes 10, 20, 30 (hex) become 0xFF102030, always opaque; entry 255 takes bytes 765 to 767.
    palette.colors[i] = 0xFF000000u | (uint32_t{bytes[3 * i]} << 16) |
                        (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  }
  palette.count = 256;
  // Comes last, once the colours and count are in place.
  PreparePaletteSearch(palette);
  return 0;
}

void FreePalette(Palette& palette) {
  // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back.
  palette.colors.clear();
  palette.colors.shrink_to_fit();
  palette.count = 0;
  palette.table.clear();
  palette.table.shrink_to_fit();
  palette.tableSize = 0;
  FreePaletteSearch(palette.search);
}
