// Reading a small regular file on Windows through a handle that closes
// itself.
#include <windows.h>

#include "base/small_file.h"
#include "base/win32_unique_handle.h"

namespace base {
namespace {

SmallFileError open_error(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:     // a file stands where a folder of the path should
    case ERROR_INVALID_NAME:  // a name no file can have
      return SmallFileError::Absent;
    default:
      return SmallFileError::Unreadable;
  }
}

}  // namespace

std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // A look before the open keeps folders from being opened at all. Devices
  // and pipes ("NUL", "\\.\pipe\...") may have attributes or none; the
  // handle's own type below settles them and anything swapped in between.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const SmallFileError error = open_error(::GetLastError());
    if (error == SmallFileError::Absent) return std::unexpected(error);
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return std::unexpected(SmallFileError::NotRegular);
  }

  // Without FILE_FLAG_BACKUP_SEMANTICS no folder opens; a link is followed.
  // Opening a pipe or a console does not wait; reading it would.
  const UniqueHandle file = adopt_file_handle(::CreateFileW(path.c_str(), GENERIC_READ,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_PIPE_BUSY) return std::unexpected(SmallFileError::NotRegular);
    return std::unexpected(open_error(error));
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(SmallFileError::NotRegular);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::unexpected(SmallFileError::NotRegular);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(SmallFileError::NotRegular);

  // The size is read, not trusted: the file may grow while it is read.
  std::string bytes;
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return std::unexpected(SmallFileError::Unreadable);
    if (n == 0) return bytes;
    if (n > max_bytes - bytes.size()) return std::unexpected(SmallFileError::TooLarge);
    bytes.append(buffer, n);
  }
}

}  // namespace base
