// Whole-line writes to standard error under the stream's lock.
#include "update/stderr_line.h"

#include <cstdio>

namespace update {

void write_stderr_line(std::string_view line) {
  flockfile(stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  funlockfile(stderr);
}

}  // namespace update
