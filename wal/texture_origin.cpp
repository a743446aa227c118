// The note of what a texture was made from: a fixed layout of little-endian
// fields after a tag that names this layout, so that a note of another
// version or program is never read as one of this.
#include <string>
#include <vector>

#include "wal/wal.h"

namespace kaltex {

namespace {

// "KTO" and the layout's version.
constexpr char kTag[4] = {'K', 'T', 'O', '1'};
// Every note is 70 bytes long: the tag's 4, five identity numbers (40), the palette fingerprint
// (8), search (1), threshold and shrink (4 each), the sidecar mark (1) and its fingerprint (8).
// The sum must follow the fields EncodeTextureOrigin writes, since the decoder refuses any other
// length.
constexpr size_t kNoteBytes = sizeof kTag + 5 * 8 + 8 + 1 + 4 + 4 + 1 + 8;

void Put64(ByteWriter& out, uint64_t value) {
  out.U32(uint32_t(value));
  out.U32(uint32_t(value >> 32));
}
uint64_t Take64(ByteReader& in) {
  // Read in a statement of its own: the operands of | have no fixed order of evaluation, so two
  // U32 calls in one expression could swap the halves.
  const uint64_t low = in.U32();
  return low | uint64_t(in.U32()) << 32;
}

}  // namespace

bool TextureOrigin::operator==(const TextureOrigin& other) const {
  // The sidecar fingerprint is compared only when both origins have one, so a leftover value
  // beside a false hasSidecar makes no difference; the encoder stores 0 there.
  return image == other.image && palette == other.palette && search == other.search &&
         alphaThreshold == other.alphaThreshold && shrink == other.shrink &&
         hasSidecar == other.hasSidecar && (!hasSidecar || sidecar == other.sidecar);
}

std::string EncodeTextureOrigin(const TextureOrigin& origin) {
  std::vector<uint8_t> bytes;
  ByteWriter out(bytes);
  for (char c : kTag) out.U8(uint8_t(c));
  Put64(out, origin.image.device);
  Put64(out, origin.image.inode);
  Put64(out, uint64_t(origin.image.size));
  Put64(out, uint64_t(origin.image.modified));
  Put64(out, uint64_t(origin.image.changed));
  Put64(out, origin.palette);
  out.U8(uint8_t(origin.search));
  out.U32(origin.alphaThreshold);
  out.U32(origin.shrink);
  out.U8(origin.hasSidecar ? 1 : 0);
  Put64(out, origin.hasSidecar ? origin.sidecar : 0);
  return std::string(bytes.begin(), bytes.end());
}

bool DecodeTextureOrigin(const std::string& note, TextureOrigin& origin) {
  if (note.size() != kNoteBytes || note.compare(0, sizeof kTag, kTag, sizeof kTag) != 0) {
    return false;
  }
  ByteReader in(reinterpret_cast<const uint8_t*>(note.data()) + sizeof kTag,
                note.size() - sizeof kTag);
  TextureOrigin read;
  read.image.device = Take64(in);
  read.image.inode = Take64(in);
  read.image.size = int64_t(Take64(in));
  read.image.modified = int64_t(Take64(in));
  read.image.changed = int64_t(Take64(in));
  read.palette = Take64(in);
  const uint8_t search = in.U8();
  read.alphaThreshold = in.U32();
  read.shrink = in.U32();
  const uint8_t hasSidecar = in.U8();
  read.sidecar = Take64(in);
  // Both bytes are checked before they are converted: a 2 in either refuses the note. The caller's
  // origin is assigned only after this, so a refused note leaves it as it was.
  if (!in.ok() || search > uint8_t(ColorSearch::Reduced) || hasSidecar > 1) return false;
  read.search = ColorSearch(search);
  read.hasSidecar = hasSidecar == 1;
  origin = read;
  return true;
}

uint64_t PaletteFingerprint(const Palette& palette) {
  std::vector<uint8_t> bytes;
  ByteWriter out(bytes);
  // The count goes in ahead of the colours, so palettes with equal entries but different counts
  // feed different bytes to the fingerprint.
  out.U32(uint32_t(palette.count));
  for (uint32_t color : palette.colors) out.U32(color);
  return Fingerprint(bytes.data(), bytes.size());
}

bool ReadTextureOrigin(const std::string& path, TextureOrigin& origin) {
  std::string note;
  return ReadFileNote(path, TEXTURE_ORIGIN_NOTE, note) && DecodeTextureOrigin(note, origin);
}

}  // namespace kaltex
