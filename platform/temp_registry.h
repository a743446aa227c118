// Temporary files that a terminating signal must remove (platform-internal).
// The table is fixed in size and written so that a signal handler can walk it.
#pragma once

namespace kaltex {

// Records path; false when the table is full or the path too long.
bool RegisterTemporaryFile(const char* path, int& slot);
void ForgetTemporaryFile(int slot);
// Async-signal-safe: unlinks every registered temporary file.
void RemoveRegisteredTemporaryFiles();

}  // namespace kaltex
