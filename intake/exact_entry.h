// Existence test for one exact path through the platform listing.
#pragma once
#include <cstdint>
#include <string>

// True when the listing of path's folder admits (with mask) an entry whose
// name is exactly the file-name part of path.  A "*" or "?" in that name is
// taken literally, so a pattern never stands in for the real file.
bool ExactEntryExists(const std::string& path, uint32_t mask);
