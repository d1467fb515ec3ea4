// The install's work folder on Windows. A new folder in the user's own
// temporary folder inherits that folder's protection, which already keeps
// other users out; Windows has no execute permission to add.
#include <windows.h>

#include "base/win32_text.h"
#include "update/win32_folder_beneath.h"
#include "update/work_folder.h"

namespace update {

std::expected<NewFolder, std::string> make_new_private_folder(const std::filesystem::path& path) {
  if (::CreateDirectoryW(extended_path(path).c_str(), nullptr)) return NewFolder::Made;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) return NewFolder::Exists;
  return std::unexpected(last_error_text());
}

std::expected<void, std::string> make_owner_executable(const std::filesystem::path&) { return {}; }

}  // namespace update
