// Path cleaning for the source folder and the extension filter of the scan.
#include <cctype>
#include <string>
#include <vector>

#include "sources/sources.h"

namespace kaltex {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Closes one component onto the stack.  Below the root of an absolute path
// there is nothing to climb to, so a ".." with nothing to remove is dropped.
void CloseComponent(std::vector<std::string>& stack, const std::string& raw, bool absolute) {
  std::string component = TrimSpaces(raw);
  if (component == ".") return;
  if (component == "..") {
    if (!stack.empty() && stack.back() != "..") {
      stack.pop_back();
      return;
    }
    if (absolute) return;
  }
  stack.push_back(component);
}

}  // namespace

std::string NormalizePath(const std::string& path) {
  std::string work = TrimSpaces(path);
  if (work.empty()) return "";
  // A leading separator marks an absolute path; it is kept as the root.
  bool absolute = IsSeparator(work[0]);
  if (absolute) work.erase(0, 1);
  if (work.empty() || !IsSeparator(work.back())) work += '/';

  std::vector<std::string> stack;
  std::string component;
  for (char c : work) {
    if (IsSeparator(c)) {
      CloseComponent(stack, component, absolute);
      component.clear();
    } else {
      component += c;
    }
  }

  std::string result = absolute ? "/" : "";
  for (const std::string& part : stack) {
    if (!part.empty()) result += part + "/";
  }
  return result;
}

bool HasImageExtension(const std::string& name, const Extensions& extensions) {
  size_t dot = name.rfind('.');
  const std::string extension = LowerCase(dot == std::string::npos ? name : name.substr(dot + 1));
  if (extension.empty()) return false;
  for (const std::string& wanted : extensions) {
    if (extension == wanted) return true;
  }
  return false;
}

}  // namespace kaltex
