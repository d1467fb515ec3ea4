// Writing the resume record: compact JSON, keys in fixed order.
#include "update/resume_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/json_string.h"

namespace update {

std::string resume_record_text(std::uint64_t at, std::string_view return_path) {
  return "{\"at\":" + std::to_string(at) + ",\"path\":" + base::json_quote(return_path) + "}";
}

void write_resume_record(const std::filesystem::path& path, std::uint64_t at, std::string_view return_path) {
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  // Only into a regular file: O_NONBLOCK keeps a FIFO in its place from
  // holding the install up, and nothing is truncated before it is known to
  // be one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) == 0) {
    const std::string text = resume_record_text(at, return_path);
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

}  // namespace update
