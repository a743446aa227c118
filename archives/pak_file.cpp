// id's .pak: "PACK", the directory's offset and length (little-endian
// 32-bit), and at that offset one 64-byte entry per file: a 56-byte name
// ended by a zero, the file's offset and length.  Our own reader, since no
// Debian library reads .pak files; every field is checked against the file
// before it is used.
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "archives/archives.h"
#include "platform/platform.h"
#include "zip_archive.h"

namespace kaltex {
namespace {

// The three sizes hang together: an entry is its 56 name bytes and two 32-bit numbers, 56 + 8 =
// 64, and ReadEntries takes the numbers from the last 8.
constexpr size_t kHeaderBytes = 12;
constexpr size_t kEntryBytes = 64;
constexpr size_t kNameBytes = 56;

// Folds A to Z only, whatever the locale, and leaves other bytes as they are. Index and Find must
// fold alike, or stored names would no longer be found.
std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lower;
}

bool IsZipName(const std::string& path) { return HasExtension(path, "pk3") || HasExtension(path, "pkz"); }

// A stored name the program may use: not empty, not absolute, no ".." part.
bool SafeName(const std::string& name) {
  // A colon is refused anywhere in the name, which keeps out drive prefixes such as "c:".
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) {
    return false;
  }
  size_t begin = 0;
  // Runs one step past the last character so that the last part is tested too: in "a/.." the part
  // begins at 2 and ends at 4, and is refused, while "..a" has three characters and passes. Both
  // slashes separate, since backslashes are turned only after this test.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (i - begin == 2 && name[begin] == '.' && name[begin + 1] == '.') return false;
      begin = i + 1;
    }
  }
  return true;
}

// The path stays empty here because the helpers do not know it; LoadArchive puts it in when it
// passes the failure on.
Status Damaged(const std::string& what) { return Status::Fail(Reason::Damaged, "", what); }

// The directory's entries from its bytes, each checked against a file of
// fileBytes bytes.
Status ReadEntries(const uint8_t* directory, size_t count, uint64_t fileBytes, Archive& archive) {
  archive.entries.clear();
  archive.entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = directory + i * kEntryBytes;
    size_t length = 0;
    while (length < kNameBytes && entry[length] != 0) ++length;
    const std::string number = std::to_string(i + 1);
    // The scan stops at the field's end, so a name has at most 55 characters and its zero.
    if (length == kNameBytes) return Damaged("entry " + number + "'s name has no end");
    std::string name(reinterpret_cast<const char*>(entry), length);
    if (!SafeName(name)) return Damaged("entry " + number + " named outside the archive");
    ByteReader fields(entry + kNameBytes, 8);
    const uint64_t offset = fields.U32();
    const uint64_t size = fields.U32();
    // Written as a subtraction, which cannot wrap once the offset is known to be within the file.
    // In a file of 100 bytes, offset 90 leaves 10, so a size of 20 is refused; offset 100 with
    // size 0 passes.
    if (offset > fileBytes || size > fileBytes - offset) {
      return Damaged("entry " + number + " outside the file");
    }
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    archive.entries.push_back({std::move(name), offset, size});
  }
  return Status::Ok();
}

// Checks the header of a file of fileBytes bytes; gives where the directory
// is and how many entries it holds.
Status ReadHeader(const uint8_t* header, size_t size, uint64_t fileBytes, uint64_t& offset,
                  size_t& count) {
  // The size is tested first, so a file shorter than the header is reported as no archive and its
  // missing bytes are not looked at.
  if (size < kHeaderBytes || header[0] != 'P' || header[1] != 'A' || header[2] != 'C' ||
      header[3] != 'K') {
    return Status::Fail(Reason::NotArchive, "");
  }
  ByteReader fields(header + 4, 8);
  offset = fields.U32();
  const uint64_t length = fields.U32();
  if (length % kEntryBytes != 0) return Damaged("directory of a broken length");
  // With this check the callers may read count entries at offset without leaving the file. A
  // directory of 64 bytes at 112 in a file of 176 just fits and gives a count of 1; a length of 0
  // gives an archive without entries.
  if (offset > fileBytes || length > fileBytes - offset) return Damaged("directory outside the file");
  count = size_t(length / kEntryBytes);
  return Status::Ok();
}

}  // namespace

// Must run again whenever entries changes, since the map holds positions in it. emplace keeps the
// position already there, which is what makes the first of equal names win.
void Archive::Index() {
  byLowerName_.clear();
  byLowerName_.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) byLowerName_.emplace(Lower(entries[i].name), i);
}

// The pointer leads into entries: it holds only while the archive lives and its entries are not
// changed.
const ArchiveEntry* Archive::Find(const std::string& name) const {
  const auto found = byLowerName_.find(Lower(name));
  return found == byLowerName_.end() ? nullptr : &entries[found->second];
}

// The lock is not held while an archive loads, so threads wanting other archives need not wait.
// Two threads may then load the same one; the later result replaces the earlier, which lives on
// for those who hold it.
std::shared_ptr<const Archive> SharedArchive(const std::string& path, Status& status) {
  static std::mutex mutex;
  static std::map<std::string, std::pair<FileIdentity, std::shared_ptr<const Archive>>> loaded;
  // Taken before loading: if the file is replaced meanwhile, the older identity is stored with the
  // result, and the next call sees a difference and loads again.
  const FileIdentity now = StampOf(path).identity;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto kept = loaded.find(path);
    if (kept != loaded.end() && kept->second.first == now) {
      status = Status::Ok();
      return kept->second.second;
    }
  }
  auto archive = std::make_shared<Archive>();
  status = LoadArchive(path, *archive);
  // Failures are not kept, so the next call tries again.
  if (!status.ok()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  loaded[path] = {now, archive};
  return archive;
}

bool IsArchiveName(const std::string& path) {
  return HasExtension(path, "pak") || IsZipName(path);
}

Status ReadArchiveDirectory(const uint8_t* data, size_t size, Archive& archive) {
  archive.entries.clear();
  archive.byLowerName_.clear();
  uint64_t offset = 0;
  size_t count = 0;
  // The whole file is in memory, so its size serves both as the bytes at hand and as the limit for
  // offsets.
  const Status header = ReadHeader(data, size, size, offset, count);
  if (!header.ok()) return header;
  const Status read = ReadEntries(data + offset, count, size, archive);
  archive.Index();
  return read;
}

bool SafeStoredName(const std::string& name) { return SafeName(name); }

Status LoadArchive(const std::string& path, Archive& archive) {
  archive = Archive{};
  archive.path = path;
  if (IsZipName(path)) {
    archive.kind = Archive::Kind::Zip;
    // This failure already carries the path, so it is returned as it is, unlike those of the .pak
    // helpers below.
    const Status loaded = LoadZipArchive(path, archive);
    if (!loaded.ok()) {
      archive.entries.clear();
      return loaded;
    }
    archive.Index();
    return loaded;
  }
  InputFile file;
  Status status = file.Open(path);
  if (!status.ok()) return LoadFailure(path, status.reason, status.detail);
  const uint64_t fileBytes = uint64_t(file.Length());
  uint8_t header[kHeaderBytes] = {};
  const size_t got = file.ReadAt(0, header, sizeof header);
  uint64_t offset = 0;
  size_t count = 0;
  // got may be less than the header for a short file; ReadHeader decides on it.
  status = ReadHeader(header, got, fileBytes, offset, count);
  if (status.ok()) {
    // No larger than the file: the header was checked against its size.
    ByteBuffer directory;
    try {
      ResizeDiscarding(directory, count * kEntryBytes);
    } catch (const std::bad_alloc&) {
      return LoadFailure(path, Reason::NoMemory);
    }
    if (file.ReadAt(offset, directory.data(), directory.size()) != directory.size()) {
      status = Status::Fail(Reason::Damaged, "", "cut short");
    } else {
      status = ReadEntries(directory.data(), count, fileBytes, archive);
    }
  }
  if (status.ok()) {
    archive.Index();
    return status;
  }
  // Entries read before the bad one are dropped, so a failed load leaves none behind.
  archive.entries.clear();
  return LoadFailure(path, status.reason, status.detail);
}

Status ReadFileOrStored(const std::string& path, ByteBuffer& bytes, uint64_t maxBytes,
                        FileIdentity* identity) {
  bytes.clear();
  std::string archivePath, inside;
  // A path that ends at the archive itself is read as an ordinary file, giving the archive's own
  // bytes.
  if (!SplitArchivePath(path, archivePath, inside) || inside.empty()) {
    return ReadWholeFile(path, bytes, maxBytes, identity);
  }
  Status loaded;
  const std::shared_ptr<const Archive> archive = SharedArchive(archivePath, loaded);
  if (!archive) return loaded;
  const ArchiveEntry* entry = archive->Find(inside);
  if (entry == nullptr) return ReadFailure(path, Reason::NotFound);
  if (archive->kind == Archive::Kind::Zip) {
    const Status read = ReadZipStored(archivePath, *entry, path, bytes, maxBytes);
    if (read.ok() && identity != nullptr) *identity = StampOf(archivePath).identity;
    return read;
  }
  // Refused before the file is opened or memory is taken for it.
  if (entry->size > maxBytes) {
    return ReadFailure(path, Reason::TooLarge, std::to_string(entry->size) + " bytes");
  }
  InputFile file;
  const Status opened = file.Open(archivePath);
  if (!opened.ok()) return opened;
  if (!file.Narrow(entry->offset, entry->size)) return ReadFailure(path, Reason::Damaged);
  // A stored file is known by its archive's identity.
  if (identity != nullptr) *identity = file.Identity();
  try {
    ResizeDiscarding(bytes, size_t(entry->size));
  } catch (const std::bad_alloc&) {
    return ReadFailure(path, Reason::NoMemory);
  }
  // After Narrow, position 0 is the first byte of the stored file. A short read clears the buffer
  // so that no half file is handed on.
  if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
    bytes.clear();
    return ReadFailure(path, Reason::Damaged);
  }
  return Status::Ok();
}

bool FileOrStoredExists(const std::string& path) {
  std::string archivePath, inside;
  if (!SplitArchivePath(path, archivePath, inside)) return IsFile(path);
  // The reason of a failed load is dropped: an archive that cannot be read counts as holding
  // nothing.
  Status loaded;
  const std::shared_ptr<const Archive> archive = SharedArchive(archivePath, loaded);
  return !inside.empty() && archive && archive->Find(inside) != nullptr;
}

FileStamp StampOfFileOrArchive(const std::string& path) {
  std::string archivePath, inside;
  if (!SplitArchivePath(path, archivePath, inside)) return StampOf(path);
  Status loaded;
  const std::shared_ptr<const Archive> archive = SharedArchive(archivePath, loaded);
  if (inside.empty() || !archive || archive->Find(inside) == nullptr) return FileStamp{};
  return StampOf(archivePath);
}

// Tries each leading part in turn. For "mods/pak0.pak/pics/a.pcx", "mods" has no archive's
// extension; the next part has, and "mods/pak0.pak" is a file, so inside becomes "pics/a.pcx".
// When nothing fits, archive and inside are left as they were.
bool SplitArchivePath(const std::string& path, std::string& archive, std::string& inside) {
  std::string leading;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    leading = path.substr(0, end);
    const std::string part = path.substr(at, end - at);
    // The name is tested before the disk is asked. IsFile lets a folder that is merely named like
    // an archive be passed through as a folder.
    if (!part.empty() && IsArchiveName(part) && IsFile(leading)) {
      archive = leading;
      inside = end < path.size() ? path.substr(end + 1) : "";
      while (!inside.empty() && inside.back() == '/') inside.pop_back();
      return true;
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return false;
}

}  // namespace kaltex
