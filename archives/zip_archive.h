// Zip archives (the .pk3 and .pkz that later engines load), read through
// libzip (archives-internal).
#pragma once
#include <string>

#include "archives/archives.h"

namespace kaltex {

// Whether a stored name may be used: not empty, not absolute, no "..".
bool SafeStoredName(const std::string& name);

// The directory of the zip at path: every file it stores (folders passed
// over), its uncompressed size as the archive states it; names checked as a
// .pak's are, and an encrypted file refused.  The failure's detail as a
// .pak's, or the library's text.
Status LoadZipArchive(const std::string& path, Archive& archive);
// The stored file entry of the zip at archivePath, unpacked into bytes: at
// most the size the archive states for it and at most maxBytes, so that an
// archive whose file unpacks to more than it claims is refused ("damaged")
// without holding more.
Status ReadZipStored(const std::string& archivePath, const ArchiveEntry& entry, const std::string& path,
                     ByteBuffer& bytes, uint64_t maxBytes);

}  // namespace kaltex
