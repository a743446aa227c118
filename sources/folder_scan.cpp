// Placeholder folder scan.
#include "sources/sources.h"

std::string NormalizePath(const std::string& path) { return path; }
bool HasImageExtension(const std::string&, const std::string&) { return false; }
void ScanFolder(ImageList&, const std::string&, const std::string&) {}
void SearchSubFolders(ImageList& list, const std::string&, const std::string&) { list.assign(1, ""); }
