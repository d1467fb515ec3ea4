// Work beneath a folder with CreateDirectoryW and CreateFileW, checked by
// handle.
#include "update/win32_folder_beneath.h"

#include <array>

#include "base/win32_text.h"

namespace update {
namespace {

constexpr std::array<std::string_view, 6> kDeviceNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_device_name(std::string_view name) {
  // The device is the part before the first dot, final blanks dropped.
  std::string stem = upper_ascii(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const std::string_view device : kDeviceNames) {
    if (stem == device) return true;
  }
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9') {
    return true;
  }
  // COM and LPT with a superscript digit (¹ ² ³, in UTF-8) are devices too.
  if (stem.size() == 5 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
      static_cast<unsigned char>(stem[3]) == 0xC2) {
    const auto last = static_cast<unsigned char>(stem[4]);
    return last == 0xB9 || last == 0xB2 || last == 0xB3;
  }
  return false;
}

std::string outside_text(std::string_view name) {
  return "the archive entry `" + std::string(name) + "` would be unpacked outside the target folder";
}

// How the system names the open file or folder, long names throughout.
std::expected<std::wstring, std::string> final_path_of(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::unexpected(last_error_text());
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

bool same_text_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
             CSTR_EQUAL;
}

// Opens a folder for the work beneath it: not through a reparse point, and
// without delete sharing, so it is neither renamed nor removed while open.
UniqueHandle open_folder_handle(const std::wstring& path) {
  return base::adopt_file_handle(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A real folder: a folder, and no reparse point (junction, link, mount).
bool is_real_folder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

std::string last_error_text() { return base::win32_error_text(::GetLastError()); }

bool is_plain_windows_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case ':': case '<': case '>': case '"': case '|': case '?': case '*': case '/': case '\\': return false;
      default: break;
    }
    if (c == '~' && i + 1 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9') return false;
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  return !is_device_name(name);
}

std::wstring extended_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::wstring absolute = std::filesystem::absolute(path, ec).wstring();
  if (ec) absolute = path.wstring();
  for (wchar_t& c : absolute) {
    if (c == L'/') c = L'\\';
  }
  while (absolute.size() > 3 && absolute.back() == L'\\') absolute.pop_back();
  if (absolute.starts_with(L"\\\\?\\")) return absolute;
  if (absolute.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

WorkFolder::WorkFolder(std::wstring path, std::wstring final_path, UniqueHandle handle)
    : path_(std::move(path)), final_path_(std::move(final_path)) {
  held_.emplace(path_, std::move(handle));
}

std::expected<WorkFolder, std::string> WorkFolder::open(const std::filesystem::path& folder) {
  std::wstring path = extended_path(folder);
  UniqueHandle handle = open_folder_handle(path);
  if (!handle) return std::unexpected(last_error_text());
  if (!is_real_folder(handle.get())) return std::unexpected(base::win32_error_text(ERROR_DIRECTORY));
  auto final_path = final_path_of(handle.get());
  if (!final_path) return std::unexpected(std::move(final_path.error()));
  return WorkFolder(std::move(path), std::move(*final_path), std::move(handle));
}

std::expected<std::wstring, std::string> WorkFolder::checked_child(const std::wstring& parent,
                                                                   const std::string& name) const {
  if (!is_plain_windows_name(name)) return std::unexpected(outside_text(name));
  return parent + L"\\" + base::to_wide(name);
}

std::expected<void, std::string> WorkFolder::check_beneath(HANDLE handle) const {
  auto final_path = final_path_of(handle);
  if (!final_path) return std::unexpected(std::move(final_path.error()));
  const std::wstring_view inner(*final_path);
  if (inner.size() <= final_path_.size() + 1 || inner[final_path_.size()] != L'\\' ||
      !same_text_ignoring_case(inner.substr(0, final_path_.size()), final_path_)) {
    return std::unexpected(base::win32_error_text(ERROR_ACCESS_DENIED));
  }
  return {};
}

std::expected<void, std::string> WorkFolder::make_folders(std::span<const std::string> names) {
  std::wstring current = path_;
  for (const auto& name : names) {
    auto child = checked_child(current, name);
    if (!child) return std::unexpected(std::move(child.error()));
    current = std::move(*child);
    if (held_.contains(current)) continue;
    if (!::CreateDirectoryW(current.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected(last_error_text());
    }
    UniqueHandle handle = open_folder_handle(current);
    if (!handle) return std::unexpected(last_error_text());
    // Whatever sits under the name (a reparse point planted meanwhile, a
    // file) is not entered.
    if (!is_real_folder(handle.get())) return std::unexpected(base::win32_error_text(ERROR_DIRECTORY));
    if (auto ok = check_beneath(handle.get()); !ok) return ok;
    held_.emplace(current, std::move(handle));
  }
  return {};
}

std::expected<UniqueHandle, std::string> WorkFolder::create_file(std::span<const std::string> names) {
  if (names.empty()) return std::unexpected(outside_text(""));
  if (auto ok = make_folders(names.first(names.size() - 1)); !ok) return std::unexpected(std::move(ok.error()));
  std::wstring parent = path_;
  for (const auto& name : names.first(names.size() - 1)) parent += L"\\" + base::to_wide(name);
  auto path = checked_child(parent, names.back());
  if (!path) return std::unexpected(std::move(path.error()));
  // CREATE_NEW: a name that exists already, a reparse point included, is
  // never opened.
  UniqueHandle file = base::adopt_file_handle(::CreateFileW(path->c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return std::unexpected(last_error_text());
  if (auto ok = check_beneath(file.get()); !ok) {
    FILE_DISPOSITION_INFO gone{TRUE};
    ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone, sizeof gone);
    return std::unexpected(std::move(ok.error()));
  }
  return file;
}

std::expected<void, std::string> write_all_to(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(file, bytes.data() + written, chunk, &n, nullptr)) return std::unexpected(last_error_text());
    written += n;
  }
  return {};
}

}  // namespace update
