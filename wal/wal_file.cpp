// The .wal file: a 100-byte little-endian header and four mip levels of
// palette indices, written to a temporary file that replaces the target only
// once it is complete.
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "wal/wal.h"

namespace kaltex {
namespace {

// Header sizes and level offsets from the actual level sizes; false for a
// size below 1 or a file that would not fit the header's 32-bit offsets.
bool FillLayout(int32_t width, int32_t height, WalHeader& header) {
  if (width < 1 || height < 1) return false;
  uint64_t position = WAL_HEADER_BYTES;
  for (int level = 0; level < WAL_LEVELS; ++level) {
    // A 64 x 64 texture has levels of 4096, 1024, 256 and 64 bytes, so its offsets are 100, 4196,
    // 5220 and 5476 and the file ends at 5540.
    header.offsets[size_t(level)] = uint32_t(position);
    position += WalLevelBytes(width, height, level);
    // Tested after each level is added, so the next pass can narrow position to 32 bits without
    // loss, and the end of the last level is covered too.
    if (position > std::numeric_limits<uint32_t>::max()) return false;
  }
  header.width = uint32_t(width);
  header.height = uint32_t(height);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeWalHeader(const WalHeader& header) {
  std::vector<uint8_t> bytes;
  bytes.reserve(WAL_HEADER_BYTES);
  ByteWriter out(bytes);
  // The order of the fields is the file format and must match DecodeWalHeader: 32 bytes of name, 8
  // of size, 16 of offsets, 32 of next name and 12 of flags and value make the 100 of
  // WAL_HEADER_BYTES.
  out.FixedText(header.name, WAL_NAME_BYTES);
  out.U32(header.width);
  out.U32(header.height);
  for (uint32_t offset : header.offsets) out.U32(offset);
  out.FixedText(header.nextName, WAL_NAME_BYTES);
  out.U32(header.surfaceFlags);
  out.U32(header.contentFlags);
  out.U32(header.surfaceValue);
  return bytes;
}

Status DecodeWalHeader(const uint8_t* data, size_t size, WalHeader& header) {
  header = WalHeader{};
  ByteReader in(data, size);
  in.FixedText(WAL_NAME_BYTES, header.name);
  in.U32(header.width);
  in.U32(header.height);
  for (uint32_t& offset : header.offsets) in.U32(offset);
  in.FixedText(WAL_NAME_BYTES, header.nextName);
  in.U32(header.surfaceFlags);
  in.U32(header.contentFlags);
  in.U32(header.surfaceValue);
  // One test after the last field covers all the reads above. It tells only whether there were
  // enough bytes; whether the values make sense is for CheckWalHeader.
  return in.ok() ? Status::Ok() : Fault(Reason::NotWal, "header cut short");
}

Status CheckWalHeader(const WalHeader& header, uint64_t fileBytes) {
  if (header.width < 1 || header.width > WAL_MAX_SIDE || header.height < 1 ||
      header.height > WAL_MAX_SIDE) {
    return Fault(Reason::NotWal, "size out of range: " + SizeText(header.width, header.height));
  }
  for (uint32_t offset : header.offsets) {
    // Only where a level starts is checked here; ParseWalTexture, which has the whole file, checks
    // where each one ends.
    if (offset < WAL_HEADER_BYTES || offset >= fileBytes) {
      return Fault(Reason::NotWal, "level offset outside the file");
    }
  }
  return Status::Ok();
}

bool ReadWalHeader(const std::string& path, WalHeader& header) {
  InputFile file;
  if (!file.Open(path).ok()) return false;
  const int64_t length = file.Length();
  uint8_t bytes[WAL_HEADER_BYTES];
  // Only the header is read from the file; its length is enough for CheckWalHeader to judge the
  // offsets.
  if (length < int64_t(WAL_HEADER_BYTES) || file.ReadAt(0, bytes, sizeof bytes) != sizeof bytes) {
    return false;
  }
  WalHeader read;
  if (!DecodeWalHeader(bytes, sizeof bytes, read).ok() ||
      !CheckWalHeader(read, uint64_t(length)).ok()) {
    return false;
  }
  // Decoded into a local header first, so the caller's stays untouched on every failure.
  header = std::move(read);
  return true;
}

bool ReadSurfaceProperties(const std::string& path, WalHeader& header) {
  // A separate header takes the file's contents, because the caller's may already hold names, size
  // and offsets of its own, as it does in PlanWalTexture; only three fields are copied over.
  WalHeader old;
  if (!ReadWalHeader(path, old)) return false;
  header.surfaceFlags = old.surfaceFlags;
  header.contentFlags = old.contentFlags;
  header.surfaceValue = old.surfaceValue;
  return true;
}

Status ParseWalTexture(const uint8_t* data, size_t size, WalTexture& texture) {
  texture = WalTexture{};
  Status status = DecodeWalHeader(data, size, texture.header);
  // This must pass before the sizes are used below: with sides of at most 16384 the casts to
  // int32_t and the product for level 0 cannot overflow.
  if (status.ok()) status = CheckWalHeader(texture.header, size);
  if (!status.ok()) return status;
  const WalHeader& header = texture.header;
  for (int level = 0; level < WAL_LEVELS; ++level) {
    // Added in 64 bits, since an offset close to 2^32 plus a level's size would wrap in 32 bits
    // and seem to lie inside the file.
    uint64_t end = uint64_t{header.offsets[size_t(level)]} +
                   WalLevelBytes(int32_t(header.width), int32_t(header.height), level);
    if (end > size) return Fault(Reason::NotWal, "level data past the end of the file");
  }
  const uint8_t* level0 = data + header.offsets[0];
  texture.level0.assign(level0, level0 + size_t(header.width) * header.height);
  return Status::Ok();
}

Status PlanWalTexture(int32_t width, int32_t height, const std::string& targetPath,
                      const std::string& framesFolder, const FolderListings& listings,
                      WalPlan& plan, const std::string& namesBelow) {
  plan = WalPlan{};
  if (targetPath.empty()) return Status::Fail(Reason::NotFound, "");
  plan.path = HasExtension(targetPath, WAL_EXTENSION) ? targetPath
                                                      : targetPath + "." + WAL_EXTENSION;
  WalHeader& header = plan.header;
  FindNextFrame(plan.path, framesFolder, listings, header.name, header.nextName, namesBelow);
  // A name may have at most 31 bytes, which leaves one of the field's 32 for the terminating zero.
  if (header.name.size() >= WAL_NAME_BYTES || header.nextName.size() >= WAL_NAME_BYTES) {
    return Refusal(plan.path, Reason::NameTooLong);
  }
  // Sizes below 1 are reported apart, so that a false from FillLayout can only mean a texture too
  // large for 32-bit offsets.
  if (width < 1 || height < 1) return WriteFailure(plan.path, Reason::Damaged);
  if (!FillLayout(width, height, header)) {
    return WriteFailure(plan.path, Reason::TooLarge, SizeText(uint32_t(width), uint32_t(height)));
  }
  // Re-converting a water or light texture keeps what makes it one.
  ReadSurfaceProperties(plan.path, header);
  return Status::Ok();
}

// The header is encoded here, so later changes to the plan do not reach the file. The buffers are
// taken over, and the levels' one can be had back through TakeLevels.
WalWrite::WalWrite(const WalPlan& plan, ByteBuffer levels, ByteBuffer picture)
    : path_(plan.path), header_(EncodeWalHeader(plan.header)), levels_(std::move(levels)),
      picture_(std::move(picture)) {
  if (!plan.picturePath.empty()) {
    pictureFile_.reset(new Replacement(plan.picturePath));
    pictureModified_ = plan.pictureModified;
  }
  file_.reset(new Replacement(plan.path));
  // Without room for the note, the texture is written all the same: it is
  // then judged by file times, as one made elsewhere.
  if (!plan.origin.empty()) {
    file_->SetNote(TEXTURE_ORIGIN_NOTE, plan.origin);
    if (pictureFile_) pictureFile_->SetNote(TEXTURE_ORIGIN_NOTE, plan.origin);
  }
}

WalWrite::~WalWrite() = default;

void WalWrite::Stage(std::vector<Replacement*>& files) {
  // Finish calls Stage as well; the flag keeps a texture that was staged earlier from being
  // written twice.
  if (staged_ || !file_) return;
  staged_ = true;
  if (file_->Write(header_.data(), header_.size())) file_->Write(levels_.data(), levels_.size());
  // The list gets plain pointers while this object keeps ownership. They stop being valid when
  // Finish or the destructor releases the files, so a flush of the list must come before that.
  files.push_back(file_.get());
  if (pictureFile_) {
    pictureFile_->Write(picture_.data(), picture_.size());
    pictureFile_->SetModified(pictureModified_);
    // The picture's memory is given up at once, while levels_ is kept for the next texture.
    picture_ = ByteBuffer{};
    files.push_back(pictureFile_.get());
  }
}

Status WalWrite::Finish() {
  // Finish releases file_ at its end, so a second call comes here and reports a failed write.
  if (!file_) return WriteFailure(path_, Reason::WriteFailed);
  std::vector<Replacement*> files;
  // Does nothing when the caller has staged already; otherwise the bytes are written now, and the
  // local list is not used further.
  Stage(files);
  Status stored;
  if (pictureFile_) {
    stored = Replacement::CommitBoth(*pictureFile_, *file_);
  } else {
    stored = file_->Commit();
  }
  // An uncommitted temporary file goes with its record.
  file_.reset();
  pictureFile_.reset();
  return stored;
}

}  // namespace kaltex
