// The floor under every module: plain values with no system behind them.
// Why a step failed (one list of reasons and the texts that say them), the
// bounds-checked reader and writer of little-endian fields, buffers whose new
// elements are left as they come, and letter case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kaltex {

// ---------------------------------------------------------------------------
// Why a step failed
// ---------------------------------------------------------------------------

// One list for the whole program.  The step that meets a problem says which
// reason it is; the texts that say a reason are made in core/reasons.cpp,
// from one row per reason, and nowhere else.
enum class Reason {
  Ok,
  // Reading
  NotFound,       // nothing at the path
  NoHandle,       // no file handle was left
  Io,             // the system refused (the detail is its error text)
  NoMemory,       // an allocation failed
  NotImage,       // not an image in one of the formats read
  Damaged,        // data cut short or not what its header says
  TooLarge,       // beyond the size the program takes
  NotPalette,     // a palette file that is not what its name says
  NoPalette,      // no palette was given, or none is at its path
  NotMap,         // not a Quake II map
  NotArchive,     // not an archive of a kind read
  NotWal,         // not a .wal texture
  FolderMissing,  // a folder to search is not there
  FolderUnreadable,
  // Checks
  TooSmall,       // an image side below the smallest texture
  NotPowerOfTwo,  // a side that is not a power of two where only those are taken
  NameTooLong,    // a texture or next-frame name that does not fit its field
  SameTarget,     // a second image for a texture already made in this run
  InvalidSidecar, // a .wal_json that is not JSON or holds a member that is not right
  StaleTable,     // a conversion table made for another palette
  // Writing
  Folder,         // a folder stands at the target
  NotRegular,     // something else that is not a regular file stands there
  DanglingLink,   // a link that leads nowhere stands where a folder must be
  NotWritable,    // the running user may not write the target
  WriteFailed,    // a write, the flush or the rename failed (the system's text)
};

// Whether the reason says that a file could not be written (rather than
// read or accepted).
bool IsWriteFailure(Reason reason);

// What a step that can fail returns: the reason (Ok on success), the whole
// line to show, which names the file and says why, and the particulars of
// the reason on their own (a size, the system's error text), for a caller
// that says it in other words.
struct Status {
  Reason reason = Reason::Ok;
  std::string message;
  std::string detail;

  bool ok() const { return reason == Reason::Ok; }
  static Status Ok() { return {}; }
  static Status Fail(Reason reason, std::string message, std::string detail = {}) {
    return {reason, std::move(message), std::move(detail)};
  }
};

// The reason in words, as it stands in parentheses after a message: "not
// found", "not an image", "damaged or cut short" (with a detail, "damaged: "
// + detail), "too large: " + detail, ...; for Io and WriteFailed the detail
// itself (the system's error text).
std::string ReasonText(Reason reason, const std::string& detail = {});
// A failure without a path: its message is the reason in words (a reader's
// verdict on bytes in memory, which its caller puts a path to).
Status Fault(Reason reason, const std::string& detail = {});
// path + ": unable to read! (" + why + ")"
Status ReadFailure(const std::string& path, Reason reason, const std::string& detail = {});
// path + ": unable to write! (" + why + ")"
Status WriteFailure(const std::string& path, Reason reason, const std::string& detail = {});
// "Couldn't load " + path + " (" + why + ")"
Status LoadFailure(const std::string& path, Reason reason, const std::string& detail = {});
// A refusal whose headline is the reason itself: path + ": " + headline,
// then " (" + detail + ")" when there is a detail: "image not found!",
// "image too small!", "texture name too long!", "built for another
// palette!", "invalid .wal_json!", ...; "unable to read!" for a reason
// without a headline of its own.
Status Refusal(const std::string& path, Reason reason, const std::string& detail = {});
// width + "x" + height, as a detail.
std::string SizeText(uint64_t width, uint64_t height);

// ---------------------------------------------------------------------------
// Fingerprints
// ---------------------------------------------------------------------------

// A 64-bit fingerprint of bytes (FNV-1a), to tell whether contents are the
// ones seen before without keeping them: any change of a few bytes changes
// it, other contents share it by a chance of one in 2^64.  Not a defence
// against someone who chooses contents to collide.  Chained: the
// fingerprint of a and then b is Fingerprint(b, Fingerprint(a)).
constexpr uint64_t FINGERPRINT_START = 0xcbf29ce484222325ull;
uint64_t Fingerprint(const void* data, size_t size, uint64_t from = FINGERPRINT_START);

// ---------------------------------------------------------------------------
// Little-endian fields
// ---------------------------------------------------------------------------

// Reads fields from a span of bytes.  Every read is checked against the end;
// the first one that does not fit fails the reader, which then stays failed
// and says why.  Each field comes in two forms: into an out-parameter with a
// bool result, or as the value (0 once failed), for reading a whole header
// and testing ok() once.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t size() const { return size_; }
  size_t offset() const { return offset_; }
  size_t remaining() const { return ok() ? size_ - offset_ : 0; }

  bool Seek(size_t offset);
  bool Skip(size_t count);
  bool U8(uint8_t& value);
  bool U16(uint16_t& value);
  bool U32(uint32_t& value);
  bool I32(int32_t& value);
  // A view of the next count bytes.
  bool Bytes(size_t count, const uint8_t*& view);
  uint8_t U8() { uint8_t v = 0; U8(v); return v; }
  uint16_t U16() { uint16_t v = 0; U16(v); return v; }
  uint32_t U32() { uint32_t v = 0; U32(v); return v; }
  // The next count bytes in place, or nullptr once failed.
  const uint8_t* Take(size_t count) {
    const uint8_t* view = nullptr;
    return Bytes(count, view) ? view : nullptr;
  }
  // A fixed-width text field: up to its first zero byte.
  bool FixedText(size_t width, std::string& text);

 private:
  bool Advance(size_t count, const uint8_t*& view);
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  std::string error_;
};

// Appends fields to a byte buffer.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t value) { out_.push_back(value); }
  void U16(uint16_t value);
  void U32(uint32_t value);
  // text cut or padded with zero bytes to width.
  void FixedText(const std::string& text, size_t width);

 private:
  std::vector<uint8_t>& out_;
};

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

// Memory for large buffers: blocks of several megabytes are aligned to the
// processor's large pages, so that filling them can take a few page faults
// instead of thousands.  Throws std::bad_alloc.
void* AllocateBufferMemory(size_t bytes);
void FreeBufferMemory(void* memory, size_t bytes);
// How the system backs such blocks, given once by the system layer at start,
// before any large buffer exists: advice to back a block with large pages,
// and, when given, a way to map each block on its own and unmap it when it
// is freed (under a limit on the address space, so that the room of a freed
// block goes back whole).  Without it the blocks come from the heap.
struct LargeBlocks {
  void (*advise)(void* memory, size_t bytes) = nullptr;
  void* (*map)(size_t bytes) = nullptr;  // null when there is no room
  void (*unmap)(void* memory, size_t bytes) = nullptr;
};
void SetLargeBlocks(const LargeBlocks& blocks);

// An allocator whose new elements are left as they come (default-initialised,
// not zeroed): for buffers that are about to be overwritten whole, such as a
// file's bytes, decoded pixels, texture levels or a conversion table.
// assign(n, value) and resize(n, value) still fill.
template <class T>
struct UninitializedAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(size_t count) {
    if (count > size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateBufferMemory(count * sizeof(T)));
  }
  void deallocate(T* memory, size_t count) noexcept { FreeBufferMemory(memory, count * sizeof(T)); }
  template <class U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const UninitializedAllocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const UninitializedAllocator<U>&) const noexcept { return false; }
};
using ByteBuffer = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;
using PixelBuffer = std::vector<uint32_t, UninitializedAllocator<uint32_t>>;
// Sizes a buffer whose contents are no longer needed.  One that is too small
// is released before the larger one is allocated, so that the allocator can
// build the new one from the memory the old one had: a buffer that grows
// item by item then touches little fresh memory.
template <class Buffer>
void ResizeDiscarding(Buffer& buffer, size_t size) {
  buffer.clear();
  if (size > buffer.capacity()) Buffer().swap(buffer);
  buffer.resize(size);
}
// Buffers larger than this are not kept for the next item of a batch: a rare
// large one does not hold its memory for the rest of the run.
constexpr size_t KEPT_BUFFER_BYTES = size_t{16} << 20;

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

// Spaces (only " ") removed from both ends.
std::string TrimSpaces(const std::string& text);
// Letter case by the character-type rules of the user's locale (A-Z and a-z
// always map to each other).
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);
// Whether text is well-formed UTF-8: no stray continuation byte, no
// sequence cut short, longer than needed, for a surrogate or above U+10FFFF.
bool IsUtf8(const std::string& text);

}  // namespace kaltex
