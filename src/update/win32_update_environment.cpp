// The Windows realizations of a pass's and an install's environment.
#include "update/win32_update_environment.h"

#include <windows.h>
#include <shlobj.h>

#include <chrono>

#include "base/win32_text.h"
#include "update/resume_record.h"
#include "update/stderr_line.h"

namespace update {

namespace {

std::optional<std::wstring> wide_environment_variable(const wchar_t* name) {
  for (DWORD size = 256;;) {
    std::wstring value(size, L'\0');
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < size) {
      value.resize(length);
      return value;
    }
    size = length;
  }
}

// No unpaired surrogate.
bool is_valid_utf16(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The value when it is set and valid Unicode, as the override and
// SYSTEMROOT ask.
std::optional<std::string> unicode_environment_variable(const wchar_t* name) {
  const auto value = wide_environment_variable(name);
  if (!value || !is_valid_utf16(*value)) return std::nullopt;
  return base::from_wide(*value);
}

}  // namespace

std::optional<std::string> win32_environment_variable(const wchar_t* name) {
  const auto value = wide_environment_variable(name);
  if (!value) return std::nullopt;
  return base::from_wide(*value);
}

Win32PassEnvironment::Win32PassEnvironment(WinHttpClientOptions options, std::function<void()> announce)
    : http_(make_winhttp_client(options)), announce_(std::move(announce)) {}

std::optional<std::string> Win32PassEnvironment::update_url_override() {
  return unicode_environment_variable(L"MIRVA_ZURE_UPDATE_URL");
}

std::expected<std::filesystem::path, std::string> Win32PassEnvironment::current_exe() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(base::win32_error_text(::GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

void Win32PassEnvironment::write_error_line(std::string_view line) { write_stderr_line(line); }

void Win32PassEnvironment::announce() {
  if (announce_) announce_();
}

Win32InstallEnvironment::Win32InstallEnvironment(std::string app_identifier)
    : app_identifier_(std::move(app_identifier)), shell_(make_system_shell_executor()) {}

std::optional<std::filesystem::path> Win32InstallEnvironment::resume_record_path() {
  PWSTR folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(result) && folder != nullptr) {
    path = std::filesystem::path(folder) / base::to_wide(app_identifier_) / base::to_wide(kResumeRecordFileName);
  }
  ::CoTaskMemFree(folder);
  return path;
}

std::uint64_t Win32InstallEnvironment::unix_time_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::expected<std::filesystem::path, std::string> Win32InstallEnvironment::temp_dir() {
  std::wstring path(MAX_PATH + 1, L'\0');
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  if (length == 0 || length > path.size()) return std::unexpected(base::win32_error_text(::GetLastError()));
  path.resize(length);
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(base::win32_error_text(static_cast<std::uint32_t>(ec.value())));
  return absolute;
}

std::optional<std::string> Win32InstallEnvironment::system_root() { return unicode_environment_variable(L"SYSTEMROOT"); }

void Win32InstallEnvironment::write_error_line(std::string_view line) { write_stderr_line(line); }

void Win32InstallEnvironment::exit_process(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace update
