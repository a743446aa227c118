// Placeholder file layer, to be replaced by the full layer.
#include "platform/files.h"

std::string ListDirectory(const std::string&, uint32_t) { return ""; }
std::string ListDirectory() { return ""; }
bool EntryExists(const std::string& path, uint32_t mask) { return !ListDirectory(path, mask).empty(); }
void RemoveFile(const std::string&) {}
bool HandleAvailable() { return true; }
int OpenBinary(const std::string&) { return NO_HANDLE; }
int CreateBinary(const std::string&) { return NO_HANDLE; }
int64_t FileLength(int) { return 0; }
size_t ReadAt(int, int64_t, void*, size_t) { return 0; }
size_t WriteAt(int, int64_t, const void*, size_t) { return 0; }
void Close(int) {}
int CreateReplacement(const std::string&) { return NO_HANDLE; }
bool CommitReplacement(int) { return false; }
void AbandonReplacement(int) {}
bool FolderIdentity(const std::string&, uint64_t&, uint64_t&) { return false; }
