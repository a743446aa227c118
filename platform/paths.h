// Small path helpers shared by the file-system layer (platform-internal).
#pragma once
#include <string>

// The path with every "\" turned into "/".
std::string PosixPath(const std::string& path);
// Splits a path at its last "/": the folder ("." when there is none, "/" for a
// name at the root) and the last component (empty when the path ends in "/").
void SplitPath(const std::string& path, std::string& folder, std::string& name);
// folder + "/" + name without doubling a trailing "/".
std::string JoinPath(const std::string& folder, const std::string& name);
