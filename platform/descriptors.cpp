// The three standard descriptors, open before any file is.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace kaltex {

namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// A descriptor that reads as end of input and swallows what is written:
// /dev/null, or where there is none, the root folder (reads and writes on it
// fail, which is as harmless).
int OpenPlaceholder(int fd) {
  int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
  return opened;
}

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!IsClosed(fd)) continue;
    // The lower descriptors are open by now, so the lowest free one is fd.
    int opened = OpenPlaceholder(fd);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace kaltex
