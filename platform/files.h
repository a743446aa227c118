// File-system layer: the only code that calls POSIX for files and folders.
//
// "\" and "/" both separate folders.  Attribute bits follow the classic
// layout: read-only 1 (a regular file the owner cannot write), hidden 2 (a name
// beginning with "."), system 4 (neither a regular file nor a directory),
// directory 16.  Links are followed.  Listings are sorted by lower-cased name,
// ties by raw bytes, and never yield "." or "..".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t ATTR_READONLY = 1;
constexpr uint32_t ATTR_HIDDEN = 2;
constexpr uint32_t ATTR_SYSTEM = 4;
constexpr uint32_t ATTR_VOLUME = 8;
constexpr uint32_t ATTR_DIRECTORY = 16;
constexpr uint32_t ATTR_ARCHIVE = 32;

constexpr uint32_t MASK_FILES = 35;          // plain, read-only, hidden files
constexpr uint32_t MASK_VISIBLE_FILES = 33;  // plain and read-only files
constexpr uint32_t MASK_DIRECTORIES = 16;    // plain folders

// Starts a listing of pattern (wildcards "*" and "?" in the last component;
// "*.*" matches every name) and returns the first admitted name, or "".
std::string ListDirectory(const std::string& pattern, uint32_t mask);
// The next admitted name of the current listing, or "" at its end.
std::string ListDirectory();
// Existence test for one exact name (no wildcards): the entry is there and
// the mask admits it.  Does not disturb the current listing.
bool EntryExists(const std::string& path, uint32_t mask);

void RemoveFile(const std::string& path);

// Handles come from a pool of 255; 0 means failure.
constexpr int NO_HANDLE = 0;
bool HandleAvailable();
// Only regular files are opened (a folder or a FIFO gives NO_HANDLE).
int OpenBinary(const std::string& path);
int CreateBinary(const std::string& path);
int64_t FileLength(int handle);
// Positions count from 1; 0 means where the previous read or write ended.
// Both return the number of bytes transferred (short at end of file or error).
size_t ReadAt(int handle, int64_t position, void* destination, size_t count);
size_t WriteAt(int handle, int64_t position, const void* source, size_t count);
// Closing an unfinished replacement abandons it.
void Close(int handle);

// Safe replacement of a file: the new content goes to a temporary file in the
// target's folder, which is renamed over the target only when complete.  The
// temporary file is removed on failure, on abandon and on Ctrl-C/SIGTERM.
// A read-only target is never replaced: NO_HANDLE, or a failed commit when it
// became read-only meanwhile.
int CreateReplacement(const std::string& target);
// Flushes (fsync), closes and renames over the target; false (temp removed)
// on any error, including an earlier short write.
bool CommitReplacement(int handle);
// Closes and removes the temporary file; the target is untouched.
void AbandonReplacement(int handle);

// Folder identity for cycle detection: false when the path is no folder.
bool FolderIdentity(const std::string& path, uint64_t& device, uint64_t& inode);
