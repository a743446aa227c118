// The extension filter of the folder scan.
#include <string>

#include "sources/sources.h"

namespace kaltex {

bool HasImageExtension(const std::string& name, const Extensions& extensions) {
  for (const std::string& wanted : extensions) {
    // A name without "." is its own extension: a file called "png" passes.
    if (HasExtension(name, wanted) || LowerCase(name) == wanted) return true;
  }
  return false;
}

}  // namespace kaltex
