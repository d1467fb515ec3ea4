// Filling closed standard descriptors before anything else opens a file.
#include "main/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mirva {
namespace {

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// A descriptor that swallows writes; where /dev/null is missing, the root
// folder opened for reading, on which a write fails without a signal.
int open_placeholder() {
  const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
  return null >= 0 ? null : ::open("/", O_RDONLY | O_DIRECTORY);
}

}  // namespace

void open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!is_closed(fd)) continue;
    // The lower numbers are open by now, so this one is the lowest free.
    const int placeholder = open_placeholder();
    if (placeholder < 0) return;
    if (placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
}

}  // namespace mirva
