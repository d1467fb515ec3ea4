// Reading a small regular file through a descriptor that closes itself.
#include "base/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace base {
namespace {

SmallFileError open_error(int error) {
  return error == ENOENT || error == ENOTDIR ? SmallFileError::Absent : SmallFileError::Unreadable;
}

}  // namespace

std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // A look before the open keeps devices from being opened at all; the
  // descriptor's own check below settles a file swapped in between.
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(open_error(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(SmallFileError::NotRegular);

  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(open_error(errno));
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(SmallFileError::Unreadable);
  if (!S_ISREG(info.st_mode)) return std::unexpected(SmallFileError::NotRegular);

  // The size is read, not trusted: the file may grow while it is read.
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SmallFileError::Unreadable);
    }
    if (n == 0) return bytes;
    if (static_cast<std::size_t>(n) > max_bytes - bytes.size()) return std::unexpected(SmallFileError::TooLarge);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace base
