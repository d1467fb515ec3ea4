// Folder, file and link operations relative to an open folder descriptor.
#include "update/folder_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "update/shell_execute.h"

namespace update {

std::expected<UniqueFd, std::string> open_folder(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  return fd;
}

std::expected<UniqueFd, std::string> make_folders_beneath(int root, std::span<const std::string> names) {
  UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (current.get() < 0) return std::unexpected(os_error_text(errno));
  for (const auto& name : names) {
    if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error_text(errno));
    // O_NOFOLLOW: a link in the folder's place is never entered.
    UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return std::unexpected(os_error_text(errno));
    current = std::move(next);
  }
  return current;
}

std::expected<UniqueFd, std::string> create_file_in(int dir, const std::string& name, mode_t mode) {
  UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  // The mode as asked, whatever the umask.
  if (::fchmod(fd.get(), mode) != 0) return std::unexpected(os_error_text(errno));
  return fd;
}

std::expected<void, std::string> write_all(int fd, std::span<const char> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

bool resolves_beneath(int root, const std::string& path) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // Fails when outside (EXDEV), missing, a loop, or without openat2 (ENOSYS).
  const UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how)));
  return static_cast<bool>(fd);
}

std::expected<NewFolder, std::string> make_new_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return NewFolder::Made;
  if (errno == EEXIST) return NewFolder::Exists;
  return std::unexpected(os_error_text(errno));
}

std::expected<void, std::string> make_owner_executable(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return {};  // nothing to run; the start reports it
  if (::fchmod(fd.get(), (st.st_mode & 07777) | S_IXUSR) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace update
