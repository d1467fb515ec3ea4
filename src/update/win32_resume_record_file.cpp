// Writing the resume record on Windows: only into a file on disk, truncated
// once it is known to be one.
#include <windows.h>

#include "update/resume_record.h"
#include "update/win32_folder_beneath.h"

namespace update {

void write_record_file(const std::filesystem::path& path, std::string_view text) {
  const UniqueHandle file = base::adopt_file_handle(::CreateFileW(extended_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::SetEndOfFile(file.get())) {
    return;
  }
  (void)write_all_to(file.get(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace update
