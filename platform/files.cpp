// File handles, positioned reads and writes, safe replacement of a file,
// removal and folder identity.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/temp_registry.h"

namespace {

constexpr int HANDLE_COUNT = 255;

struct FileSlot {
  int fd = -1;
  int64_t offset = 0;       // where the previous read or write ended
  bool failed = false;      // a write went wrong (short or error)
  bool replacement = false;
  int tempSlot = -1;        // place in the signal-safe temporary-file table
  std::string tempPath;
  std::string targetPath;
};

FileSlot g_files[HANDLE_COUNT + 1];  // index 0 unused: handle 0 means failure

FileSlot* SlotOf(int handle) {
  if (handle < 1 || handle > HANDLE_COUNT || g_files[handle].fd < 0) return nullptr;
  return &g_files[handle];
}

int FreeHandle() {
  for (int h = 1; h <= HANDLE_COUNT; ++h) {
    if (g_files[h].fd < 0) return h;
  }
  return NO_HANDLE;
}

int TakeHandle(int fd) {
  int handle = FreeHandle();
  if (handle == NO_HANDLE) {
    close(fd);
    return NO_HANDLE;
  }
  g_files[handle] = FileSlot();
  g_files[handle].fd = fd;
  return handle;
}

void ReleaseSlot(FileSlot& slot) { slot = FileSlot(); }

// Byte offset of a position counted from 1 (0: continue); -1 when invalid.
int64_t OffsetOf(const FileSlot& slot, int64_t position) {
  if (position < 0) return -1;
  return position == 0 ? slot.offset : position - 1;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A regular file whose owner may not write it: the read-only attribute.
bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

void DiscardTemporary(FileSlot& slot) {
  unlink(slot.tempPath.c_str());
  ForgetTemporaryFile(slot.tempSlot);
}

}  // namespace

void RemoveFile(const std::string& path) { unlink(PosixPath(path).c_str()); }

bool HandleAvailable() { return FreeHandle() != NO_HANDLE; }

int OpenBinary(const std::string& path) {
  if (!HandleAvailable()) return NO_HANDLE;
  // Non-blocking open so that a FIFO cannot hang the program; only regular
  // files are accepted.
  int fd = open(PosixPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return NO_HANDLE;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return NO_HANDLE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return TakeHandle(fd);
}

int CreateBinary(const std::string& path) {
  if (!HandleAvailable()) return NO_HANDLE;
  int fd = open(PosixPath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return NO_HANDLE;
  return TakeHandle(fd);
}

int64_t FileLength(int handle) {
  FileSlot* slot = SlotOf(handle);
  struct stat st {};
  if (!slot || fstat(slot->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

size_t ReadAt(int handle, int64_t position, void* destination, size_t count) {
  FileSlot* slot = SlotOf(handle);
  if (!slot) return 0;
  int64_t offset = OffsetOf(*slot, position);
  if (offset < 0) return 0;
  char* out = static_cast<char*>(destination);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(slot->fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  slot->offset = offset + static_cast<int64_t>(done);
  return done;
}

size_t WriteAt(int handle, int64_t position, const void* source, size_t count) {
  FileSlot* slot = SlotOf(handle);
  if (!slot) return 0;
  int64_t offset = OffsetOf(*slot, position);
  if (offset < 0) {
    slot->failed = true;
    return 0;
  }
  const char* in = static_cast<const char*>(source);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(slot->fd, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done < count) slot->failed = true;
  slot->offset = offset + static_cast<int64_t>(done);
  return done;
}

void Close(int handle) {
  FileSlot* slot = SlotOf(handle);
  if (!slot) return;
  if (slot->replacement) {  // an unfinished replacement is abandoned
    AbandonReplacement(handle);
    return;
  }
  close(slot->fd);
  ReleaseSlot(*slot);
}

int CreateReplacement(const std::string& target) {
  std::string path = PosixPath(target);
  std::string folder, name;
  SplitPath(path, folder, name);
  if (name.empty() || name == "." || name == ".." || !HandleAvailable()) return NO_HANDLE;
  // A read-only file is protected: it is not replaced behind the user's back.
  if (IsReadOnlyFile(path)) return NO_HANDLE;
  std::string temp = JoinPath(folder, "." + name + ".XXXXXX");
  std::vector<char> buffer(temp.begin(), temp.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return NO_HANDLE;
  temp = buffer.data();
  int tempSlot = -1;
  if (!RegisterTemporaryFile(temp.c_str(), tempSlot) || fchmod(fd, NewFileMode()) != 0) {
    close(fd);
    unlink(temp.c_str());
    ForgetTemporaryFile(tempSlot);
    return NO_HANDLE;
  }
  int handle = TakeHandle(fd);
  FileSlot& slot = g_files[handle];
  slot.replacement = true;
  slot.tempSlot = tempSlot;
  slot.tempPath = temp;
  slot.targetPath = path;
  return handle;
}

bool CommitReplacement(int handle) {
  FileSlot* slot = SlotOf(handle);
  if (!slot || !slot->replacement) return false;
  bool ok = !slot->failed && fsync(slot->fd) == 0;
  if (close(slot->fd) != 0) ok = false;
  slot->fd = -1;
  if (ok && IsReadOnlyFile(slot->targetPath)) ok = false;
  if (ok && rename(slot->tempPath.c_str(), slot->targetPath.c_str()) != 0) ok = false;
  if (ok) {
    ForgetTemporaryFile(slot->tempSlot);
  } else {
    DiscardTemporary(*slot);
  }
  ReleaseSlot(*slot);
  return ok;
}

void AbandonReplacement(int handle) {
  FileSlot* slot = SlotOf(handle);
  if (!slot || !slot->replacement) return;
  close(slot->fd);
  DiscardTemporary(*slot);
  ReleaseSlot(*slot);
}

bool FolderIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
  struct stat st {};
  if (stat(PosixPath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}
