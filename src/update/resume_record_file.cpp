// Writing the resume record into a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/unique_fd.h"
#include "update/folder_beneath.h"
#include "update/resume_record.h"

namespace update {

void write_resume_record(const std::filesystem::path& path, std::uint64_t at, std::string_view return_path) {
  const std::string text = resume_record_text(at, return_path);
  // The next start would refuse it; an older record stays as it is.
  if (text.size() > kResumeRecordMaxBytes) return;
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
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
