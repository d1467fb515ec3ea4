// Writing a new file: created exclusively, never through a link.
#include <fcntl.h>

#include <cerrno>

#include "update/folder_beneath.h"
#include "update/shell_execute.h"
#include "update/zip_archive.h"

namespace update {

std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                mode_t mode) {
  auto fd = create_file_in(AT_FDCWD, path.string(), mode);
  if (!fd) return std::unexpected(std::move(fd.error()));
  const std::span<const char> chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto ok = write_all(fd->get(), chars); !ok) return ok;
  if (fd->close_now() != 0) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace update
