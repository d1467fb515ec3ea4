// Standard error on Linux: descriptor 2.
#include <unistd.h>

#include "base/standard_error.h"

namespace base {

void write_to_standard_error(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace base
