// The colour conversion table: loaded from its .dat file, or built and
// offered for storing.  (NearestColorIndex, which reads it, lives with the
// box search in nearest_search.cpp.)
#include <string>

#include "palette/nearest_boxes.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

void DropTable(Palette& palette) {
  palette.table.clear();
  palette.table.shrink_to_fit();
  palette.tableSize = 0;
}

// Reads a .dat of one of the two table sizes.  0, or 3 when it cannot be
// opened or read whole; -1 when its length is no table size (handle closed).
int LoadTableFile(Palette& palette, const std::string& path) {
  int handle = OpenBinary(path);
  if (handle == NO_HANDLE) return 3;
  int64_t length = FileLength(handle);
  if (length != FULL_TABLE_SIZE && length != REDUCED_TABLE_SIZE) {
    Close(handle);
    return -1;
  }
  PrintLine("Loading conversion table...");
  palette.table.assign(static_cast<size_t>(length), 0);
  size_t read = ReadAt(handle, 1, palette.table.data(), palette.table.size());
  Close(handle);
  if (read != palette.table.size()) {
    // A table that is partly zeros would map colours wrongly without a word.
    DropTable(palette);
    PrintLine(path + ": unable to read!");
    return 3;
  }
  palette.tableSize = static_cast<uint32_t>(length);
  return 0;
}

// Stores the table whole through a temporary file renamed over path only
// when complete; an existing file stays untouched on failure.  0 or 3.
int StoreTableFile(const Palette& palette, const std::string& path) {
  int handle = CreateReplacement(path);
  bool stored = false;
  if (handle != NO_HANDLE) {
    size_t written = WriteAt(handle, 1, palette.table.data(), palette.table.size());
    if (written == palette.table.size()) {
      stored = CommitReplacement(handle);
    } else {
      AbandonReplacement(handle);
    }
  }
  if (!stored) {
    PrintLine(path + ": unable to write!");
    return 3;
  }
  return 0;
}

}  // namespace

int PrepareConversionTable(Palette& palette, const std::string& path, bool set16,
                           const ConfirmReplace& confirm) {
  DropTable(palette);
  if (palette.count <= 0 || palette.colors.empty()) return 1;
  if (!HandleAvailable()) return 2;
  if (EntryExists(path, MASK_FILES)) {
    int status = LoadTableFile(palette, path);
    if (status >= 0) return status;
  }
  PrintLine("Initializing conversion table...");
  uint32_t size = set16 ? REDUCED_TABLE_SIZE : FULL_TABLE_SIZE;
  palette.table.assign(size, 0);
  BuildConversionTable(palette, size, palette.table.data());
  palette.tableSize = size;
  PrintLine("Writing conversion table...");
  if (confirm && !confirm(path)) return 0;
  return StoreTableFile(palette, path);
}
