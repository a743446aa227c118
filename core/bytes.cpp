// Bounds-checked little-endian reading and writing of file fields.
#include "core/core.h"

namespace kaltex {

// The number and text reads of ByteReader take their bytes through here, so the end check and the
// sticky error live in one place. On failure neither view nor offset_ changes, and callers return
// before touching their output.
bool ByteReader::Advance(size_t count, const uint8_t*& view) {
  if (!ok()) return false;
  // Subtracting cannot wrap, because offset_ never passes size_; offset_ + count could wrap for a
  // huge count and slip through.
  if (count > size_ - offset_) {
    error_ = "needs " + std::to_string(count) + " bytes at offset " + std::to_string(offset_) +
             " of " + std::to_string(size_);
    return false;
  }
  view = data_ + offset_;
  offset_ += count;
  return true;
}

bool ByteReader::Seek(size_t offset) {
  if (!ok()) return false;
  // An offset equal to size_ is allowed: it leaves nothing to read, but is no error.
  if (offset > size_) {
    error_ = "offset " + std::to_string(offset) + " is past the end (" + std::to_string(size_) + ")";
    return false;
  }
  offset_ = offset;
  return true;
}

bool ByteReader::Skip(size_t count) {
  const uint8_t* view = nullptr;
  return Advance(count, view);
}

bool ByteReader::U8(uint8_t& value) {
  const uint8_t* p = nullptr;
  if (!Advance(1, p)) return false;
  value = p[0];
  return true;
}

bool ByteReader::U16(uint16_t& value) {
  const uint8_t* p = nullptr;
  if (!Advance(2, p)) return false;
  value = static_cast<uint16_t>(p[0] | p[1] << 8);
  return true;
}

bool ByteReader::U32(uint32_t& value) {
  const uint8_t* p = nullptr;
  if (!Advance(4, p)) return false;
  // Each byte is widened before its shift, since a promoted int would overflow at << 24 for bytes
  // from 0x80 up.
  value = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return true;
}

bool ByteReader::I32(int32_t& value) {
  uint32_t bits = 0;
  if (!U32(bits)) return false;
  value = static_cast<int32_t>(bits);
  return true;
}

bool ByteReader::Bytes(size_t count, const uint8_t*& view) { return Advance(count, view); }

bool ByteReader::FixedText(size_t width, std::string& text) {
  const uint8_t* p = nullptr;
  if (!Advance(width, p)) return false;
  // A field without a zero byte gives all width characters; the reader moves past the full width
  // either way.
  size_t length = 0;
  while (length < width && p[length] != 0) ++length;
  text.assign(reinterpret_cast<const char*>(p), length);
  return true;
}

void ByteWriter::U16(uint16_t value) {
  out_.push_back(static_cast<uint8_t>(value));
  out_.push_back(static_cast<uint8_t>(value >> 8));
}

void ByteWriter::U32(uint32_t value) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void ByteWriter::FixedText(const std::string& text, size_t width) {
  // Text of width bytes or more is stored without a closing zero.
  for (size_t i = 0; i < width; ++i) out_.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}


uint64_t Fingerprint(const void* data, size_t size, uint64_t from) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint64_t hash = from;
  // With size 0 the loop is skipped and from comes back unchanged.
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace kaltex
