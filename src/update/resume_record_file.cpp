// Writing the resume record into a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "update/folder_beneath.h"
#include "update/resume_record.h"

namespace update {

void write_record_file(const std::filesystem::path& path, std::string_view text) {
  // Only into a regular file: O_NONBLOCK keeps a FIFO in its place from
  // holding the install up, and nothing is truncated before it is known to
  // be one.
  const base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (!fd) return;
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd.get(), 0) != 0) return;
  (void)write_all(fd.get(), text);
}

}  // namespace update
