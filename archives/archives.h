// The game's archives: id's .pak files, read only.  A path may lead into
// one (pak0.pak/pics/colormap.pcx); names inside are compared without
// regard to letter case, as the engines do.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

// A file stored in an archive: its name as stored ("/" between folders)
// and where its bytes lie in the archive file (in a zip, its index), and its
// size (in a zip, unpacked, as the archive states it).
struct ArchiveEntry {
  std::string name;
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct Archive {
  enum class Kind { Pak, Zip };
  Kind kind = Kind::Pak;
  std::string path;
  std::vector<ArchiveEntry> entries;  // in the archive's own order
  // The entry of that name, letter case ignored ("/" between folders);
  // nullptr when there is none.  The first of names that differ only in
  // case.
  const ArchiveEntry* Find(const std::string& name) const;

 private:
  friend Status ReadArchiveDirectory(const uint8_t*, size_t, Archive&);
  friend Status LoadArchive(const std::string&, Archive&);
  void Index();
  std::unordered_map<std::string, size_t> byLowerName_;
};

// Whether a file name is an archive's by its extension: id's .pak, or the
// zip archives later engines load (.pk3, .pkz).
bool IsArchiveName(const std::string& path);

// Reads the directory of the archive at path (a zip through libzip, whose
// consistency it checks; then as for a .pak below, except that sizes are
// checked when a file is unpacked).  Reads the directory of the .pak at path, checked whole before anything
// is used: a "PACK" header, a directory of 64-byte entries inside the file,
// each entry's bytes inside the file, each name ended within its 56 bytes,
// not empty, not absolute and without a ".." component.  Failures: "Couldn't
// load " + path + " (...)": NotFound, Io and the like for the file, NotArchive
// ("not an archive") without the header, Damaged ("damaged: entry 3
// outside the file") otherwise.  Nothing is read or allocated beyond what
// the file holds.
Status LoadArchive(const std::string& path, Archive& archive);
// The same for the bytes of a .pak in memory; the status has no path.
Status ReadArchiveDirectory(const uint8_t* data, size_t size, Archive& archive);

// Splits a path that leads into an archive: the first of its leading parts
// that is a regular file named as an archive (IsArchiveName) is the
// archive, the rest the name inside it ("" for the archive itself).  False
// when no part is one.
bool SplitArchivePath(const std::string& path, std::string& archive, std::string& inside);

// The archive at path as LoadArchive reads it, kept for the rest of the run
// while the file stays the same (its identity): the files of one archive are
// read one after another, on several threads.  Null, with the failure in
// status, when it cannot be loaded.
std::shared_ptr<const Archive> SharedArchive(const std::string& path, Status& status);

// The whole of the file at path, or of the file stored in an archive that
// path leads into (pak0.pak/maps/base1.bsp), when it holds at most maxBytes.
// Reasons as ReadWholeFile's; a damaged archive gives its LoadArchive
// failure, a name the archive does not hold NotFound (path + ": ...").
Status ReadFileOrStored(const std::string& path, ByteBuffer& bytes, uint64_t maxBytes,
                        FileIdentity* identity = nullptr);
// Whether a regular file is at path, or stored in the archive it leads into.
bool FileOrStoredExists(const std::string& path);
// StampOf the file at path, or for a path into an archive the archive's
// (Missing when the archive does not hold it): a stored file changes only
// with its archive.
FileStamp StampOfFileOrArchive(const std::string& path);

}  // namespace kaltex
