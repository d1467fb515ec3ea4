// One whole line on standard error on Windows, held against other threads'
// lines; dropped when the process has no standard error.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "update/stderr_line.h"

namespace update {

void write_stderr_line(std::string_view line) {
  _lock_file(stderr);
  // The bytes as they are: no carriage return is added before a line feed.
  _setmode(_fileno(stderr), _O_BINARY);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  _unlock_file(stderr);
}

}  // namespace update
