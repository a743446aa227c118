// Zip archives through libzip, loaded when the first zip is read (as the
// image library is): a run that reads no zip does not pay its start, nor
// that of the libraries it brings.
#include <zip.h>

#include <mutex>
#include <new>
#include <string>

#include "zip_archive.h"

namespace kaltex {
namespace {

// The one list of library functions in use: it yields both the members of ZipLibrary and the code
// that looks them up, so a new function is added here alone.
#define KALTEX_ZIP_FUNCTIONS(X) \
  X(zip_open)                   \
  X(zip_get_num_entries)        \
  X(zip_stat_index)             \
  X(zip_fopen_index)            \
  X(zip_fread)                  \
  X(zip_fclose)                 \
  X(zip_discard)                \
  X(zip_error_init_with_code)   \
  X(zip_error_strerror)         \
  X(zip_error_fini)

// The pointer types come from zip.h through decltype, so calls are checked by the compiler
// although the functions are found only at run time.
struct ZipLibrary {
#define KALTEX_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
  KALTEX_ZIP_FUNCTIONS(KALTEX_ZIP_MEMBER)
#undef KALTEX_ZIP_MEMBER
};

// The first call loads the library and the outcome stands for the whole run, a failure included.
// Other threads wait in call_once, so they see either the complete table or the failure text. why
// is set only when null is returned.
const ZipLibrary* LoadZipLibrary(std::string& why) {
  static std::once_flag once;
  static ZipLibrary library;
  static std::string failure;
  static bool ok = false;
  std::call_once(once, [] {
    std::string system;
    void* handle = OpenSharedLibrary(KALTEX_ZIP_LIBRARY_FILE, system);
    if (handle == nullptr) {
      failure = "the zip library cannot be loaded: " + system;
      return;
    }
// The return leaves the lambda at the first function not found; ok then stays false and the partly
// filled table is never given out.
#define KALTEX_ZIP_RESOLVE(name)                                                         \
  library.name = reinterpret_cast<decltype(library.name)>(SharedLibrarySymbol(handle, #name)); \
  if (library.name == nullptr) {                                                         \
    failure = "the zip library " KALTEX_ZIP_LIBRARY_FILE " has no " #name;              \
    return;                                                                              \
  }
    KALTEX_ZIP_FUNCTIONS(KALTEX_ZIP_RESOLVE)
#undef KALTEX_ZIP_RESOLVE
    ok = true;
  });
  if (ok) return &library;
  why = failure;
  return nullptr;
}

// The library's words for an error code of zip_open.
std::string ErrorText(const ZipLibrary& zip, int code) {
  zip_error_t error;
  zip.zip_error_init_with_code(&error, code);
  // Copied into a string before zip_error_fini, which may free the library's text.
  std::string text = zip.zip_error_strerror(&error);
  zip.zip_error_fini(&error);
  return text;
}

// An archive opened for reading, closed with it.
class OpenZip {
 public:
  OpenZip(const ZipLibrary& zip, const std::string& path) : zip_(zip) {
    // ZIP_CHECKCONS makes the library test the archive's consistency at each opening, so for every
    // stored file read as well. On failure get() is null and error() tells why.
    archive_ = zip.zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error_);
  }
  ~OpenZip() {
    // Discard closes without writing anything back, which suits an archive that is only read.
    if (archive_ != nullptr) zip_.zip_discard(archive_);
  }
  // A copy would discard the same archive twice.
  OpenZip(const OpenZip&) = delete;
  OpenZip& operator=(const OpenZip&) = delete;
  zip_t* get() const { return archive_; }
  int error() const { return error_; }

 private:
  const ZipLibrary& zip_;
  zip_t* archive_ = nullptr;
  int error_ = 0;
};

}  // namespace

// Appends to archive.entries, so the caller passes them empty; after a failure some may be there
// already, and LoadArchive clears them.
Status LoadZipArchive(const std::string& path, Archive& archive) {
  std::string why;
  const ZipLibrary* zip = LoadZipLibrary(why);
  if (zip == nullptr) return LoadFailure(path, Reason::Io, why);
  if (!IsFile(path)) return LoadFailure(path, Reason::NotFound);
  OpenZip opened(*zip, path);
  if (opened.get() == nullptr) {
    if (opened.error() == ZIP_ER_NOZIP) return LoadFailure(path, Reason::NotArchive);
    return LoadFailure(path, Reason::Damaged, ErrorText(*zip, opened.error()));
  }
  const zip_int64_t count = zip->zip_get_num_entries(opened.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    const std::string number = std::to_string(i + 1);
    // The library marks in valid which fields it filled in; name and size are used only when both
    // are marked.
    if (zip->zip_stat_index(opened.get(), zip_uint64_t(i), 0, &stat) != 0 ||
        (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE)) {
      return LoadFailure(path, Reason::Damaged, "entry " + number + " unreadable");
    }
    std::string name = stat.name;
    if (!name.empty() && name.back() == '/') continue;  // a folder
    if (!SafeStoredName(name)) {
      return LoadFailure(path, Reason::Damaged, "entry " + number + " named outside the archive");
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      return LoadFailure(path, Reason::Damaged, "entry " + number + " encrypted");
    }
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    // offset holds the index in the zip, not a byte position. As folders are passed over, it can
    // differ from the place in entries: with "maps/" at 0 and "maps/a.bsp" at 1, the first entry
    // has offset 1.
    archive.entries.push_back({std::move(name), uint64_t(i), uint64_t(stat.size)});
  }
  return Status::Ok();
}

// Opens the archive anew for each call and shares no handle between calls. The stored file must be
// closed before opened goes out of scope, hence the zip_fclose on each way out once it is open.
Status ReadZipStored(const std::string& archivePath, const ArchiveEntry& entry, const std::string& path,
                     ByteBuffer& bytes, uint64_t maxBytes) {
  std::string why;
  const ZipLibrary* zip = LoadZipLibrary(why);
  if (zip == nullptr) return ReadFailure(path, Reason::Io, why);
  if (entry.size > maxBytes) {
    return ReadFailure(path, Reason::TooLarge, std::to_string(entry.size) + " bytes");
  }
  OpenZip opened(*zip, archivePath);
  if (opened.get() == nullptr) return ReadFailure(path, Reason::Damaged, ErrorText(*zip, opened.error()));
  zip_file_t* file = zip->zip_fopen_index(opened.get(), entry.offset, 0);
  if (file == nullptr) return ReadFailure(path, Reason::Damaged);
  try {
    ResizeDiscarding(bytes, size_t(entry.size));
  } catch (const std::bad_alloc&) {
    zip->zip_fclose(file);
    return ReadFailure(path, Reason::NoMemory);
  }
  // The size the archive states, then one byte more that must not come.
  uint64_t done = 0;
  // One read may give less than asked for, so it goes on until the stated size is reached; 0 or a
  // negative result ends it early, and the file is then refused below.
  while (done < entry.size) {
    const zip_int64_t got = zip->zip_fread(file, bytes.data() + done, entry.size - done);
    if (got <= 0) break;
    done += uint64_t(got);
  }
  uint8_t more = 0;
  // With 100 bytes stated and 130 packed, the loop stops at 100 and this read still gets a byte,
  // so the file is refused. A stated size of 0 skips the loop but is probed just the same.
  const bool longer = done == entry.size && zip->zip_fread(file, &more, 1) > 0;
  const bool closed = zip->zip_fclose(file) == 0;  // the checksum is checked here
  if (done != entry.size || longer || !closed) {
    bytes.clear();
    return ReadFailure(path, Reason::Damaged);
  }
  return Status::Ok();
}

}  // namespace kaltex
