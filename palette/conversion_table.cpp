// The .dat file of a colour conversion table.
#include <new>
#include <string>

#include "palette/palette.h"

namespace kaltex {
namespace {

bool IsTableSize(int64_t length) { return length == FULL_TABLE_SIZE || length == REDUCED_TABLE_SIZE; }

}  // namespace

TableFileCheck CheckTableFile(const std::string& path) {
  InputFile file;
  if (file.Open(path) != OpenResult::Opened) return TableFileCheck::Unopenable;
  return IsTableSize(file.Length()) ? TableFileCheck::Table : TableFileCheck::WrongSize;
}

bool ReadTableFile(const std::string& path, ConversionTable& table) {
  table = ConversionTable{};
  std::vector<uint8_t> bytes;
  // A table that is partly zeros would map colours wrongly without a word:
  // it is read whole or not at all.
  ReadResult result = ReadWholeFile(path, bytes, FULL_TABLE_SIZE);
  if (result == ReadResult::NoMemory) throw std::bad_alloc();
  if (result != ReadResult::Read || !IsTableSize(static_cast<int64_t>(bytes.size()))) {
    return false;
  }
  table.entries = std::move(bytes);
  return true;
}

bool StoreTableFile(const ConversionTable& table, const std::string& path) {
  Replacement file(path);
  return file.IsOpen() && file.Write(table.entries.data(), table.entries.size()) && file.Commit();
}

}  // namespace kaltex
