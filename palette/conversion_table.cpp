// The .dat file of a colour conversion table.
#include <algorithm>
#include <new>
#include <string>

#include "palette/palette.h"

namespace kaltex {
namespace {

bool IsTableSize(int64_t length) { return length == FULL_TABLE_SIZE || length == REDUCED_TABLE_SIZE; }

}  // namespace

bool TableMatchesPalette(const Palette& palette, const ConversionTable& table) {
  if (palette.count <= 0 || palette.colors.empty()) return false;
  if (!IsTableSize(static_cast<int64_t>(table.entries.size()))) return false;
  return TableEqualsExactSearch(palette, table.entries.data(), uint32_t(table.entries.size()));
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
