// The .dat file of a colour conversion table.
#include <algorithm>
#include <new>
#include <string>

#include "palette/palette.h"

namespace kaltex {
namespace {

bool IsTableSize(int64_t length) { return length == FULL_TABLE_SIZE || length == REDUCED_TABLE_SIZE; }

// Entries of a full table compared with the search: spread over the whole
// colour cube by a multiplicative step that is odd, so no two coincide.
constexpr uint32_t FULL_TABLE_SAMPLES = 8192;
constexpr uint32_t SAMPLE_STEP = 2654435761u;  // odd: a permutation modulo 2^24

bool FullTableMatches(const Palette& palette, const ByteBuffer& entries) {
  const int32_t count = std::min<int32_t>(palette.count, int32_t(palette.colors.size()));
  for (int32_t j = 0; j < count; ++j) {
    const uint32_t color = palette.colors[size_t(j)] & 0xFFFFFF;
    const uint8_t index = entries[color];
    if (index >= count || (palette.colors[index] & 0xFFFFFF) != color) return false;
  }
  for (uint32_t i = 0; i < FULL_TABLE_SAMPLES; ++i) {
    const uint32_t entry = (i * SAMPLE_STEP) & (FULL_TABLE_SIZE - 1);
    uint32_t red, green, blue;
    TableEntryColor(FULL_TABLE_SIZE, entry, red, green, blue);
    if (entries[entry] != NearestColorBySearch(palette, red, green, blue)) return false;
  }
  return true;
}

// The reduced table is small enough to be built again and compared whole,
// unreachable entries included.
bool ReducedTableMatches(const Palette& palette, const ByteBuffer& entries) {
  ByteBuffer exact(REDUCED_TABLE_SIZE);
  BuildConversionTable(palette, REDUCED_TABLE_SIZE, exact.data());
  return exact == entries;
}

}  // namespace

bool TableMatchesPalette(const Palette& palette, const ConversionTable& table) {
  if (palette.count <= 0 || palette.colors.empty()) return false;
  if (table.entries.size() == FULL_TABLE_SIZE) return FullTableMatches(palette, table.entries);
  if (table.entries.size() == REDUCED_TABLE_SIZE) return ReducedTableMatches(palette, table.entries);
  return false;
}

Status CheckTableFile(const std::string& path) {
  InputFile file;
  Status opened = file.Open(path);
  if (!opened.ok()) return opened;
  if (IsTableSize(file.Length())) return Status::Ok();
  return ReadFailure(path, Reason::Damaged, "not a table's size");
}

Status ReadTableFile(const std::string& path, ConversionTable& table) {
  table = ConversionTable{};
  ByteBuffer bytes;
  // A table that is partly zeros would map colours wrongly without a word:
  // it is read whole or not at all.
  Status read = ReadWholeFile(path, bytes, FULL_TABLE_SIZE);
  if (!read.ok()) return read;
  if (!IsTableSize(static_cast<int64_t>(bytes.size()))) return ReadFailure(path, Reason::Damaged);
  table.entries = std::move(bytes);
  return Status::Ok();
}

Status StoreTableFile(const ConversionTable& table, const std::string& path) {
  Replacement file(path);
  file.Write(table.entries.data(), table.entries.size());
  return file.Commit();
}

}  // namespace kaltex
