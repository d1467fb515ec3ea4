// Writing a file by a temporary sibling and rename(2).
#include "skiff/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace skiff {
namespace {

std::string errno_text(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view content, mode_t mode) {
  std::random_device random;
  const std::filesystem::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                                                           std::to_string(::getpid()) + "-" + std::to_string(random()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(errno_text("cannot create", temp));
  auto fail = [&](std::string_view what) {
    const std::string failure = errno_text(what, temp);
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(failure);
  };
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return fail("cannot write");
  if (::close(fd) != 0) {
    const std::string failure = errno_text("cannot write", temp);
    ::unlink(temp.c_str());
    return std::unexpected(failure);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string failure = errno_text("cannot replace", path);
    ::unlink(temp.c_str());
    return std::unexpected(failure);
  }
  return {};
}

}  // namespace skiff
