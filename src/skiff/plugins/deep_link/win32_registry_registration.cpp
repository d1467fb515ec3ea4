// Registry values through RegCreateKeyExW and RegSetValueExW.
#include "skiff/plugins/deep_link/win32_registry_registration.h"

#include <windows.h>

#include <limits>
#include <memory>

#include "base/win32_text.h"

namespace skiff::plugins::deep_link {
namespace {

struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

std::string registry_error(std::string_view call, const std::string& key, LSTATUS status) {
  return std::string(call) + " HKEY_CURRENT_USER\\" + key + ": " + base::win32_error_text(static_cast<std::uint32_t>(status));
}

Result<void> write_entry(const RegistryEntry& entry) {
  HKEY opened = nullptr;
  const LSTATUS created = ::RegCreateKeyExW(HKEY_CURRENT_USER, base::to_wide(entry.key).c_str(), 0, nullptr,
                                            REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &opened, nullptr);
  if (created != ERROR_SUCCESS) return std::unexpected(registry_error("RegCreateKeyExW", entry.key, created));
  const UniqueKey key(opened);
  const std::wstring name = base::to_wide(entry.value_name);
  const std::wstring data = base::to_wide(entry.data);
  const std::size_t bytes = (data.size() + 1) * sizeof(wchar_t);  // the terminating NUL counted
  if (bytes > std::numeric_limits<DWORD>::max()) return std::unexpected("registry value too large: " + entry.key);
  const LSTATUS set = ::RegSetValueExW(key.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(bytes));
  if (set != ERROR_SUCCESS) return std::unexpected(registry_error("RegSetValueExW", entry.key, set));
  return {};
}

}  // namespace

Result<std::string> win32_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::unexpected("GetModuleFileNameW: " + base::win32_error_text(::GetLastError()));
    if (length < buffer.size()) {
      buffer.resize(length);
      return base::from_wide(buffer);
    }
    if (buffer.size() >= 32768) return std::unexpected("GetModuleFileNameW: the path does not fit");
    buffer.resize(buffer.size() * 2);  // truncated: try a larger buffer
  }
}

Result<void> write_registry_entries(std::span<const RegistryEntry> entries) {
  for (const RegistryEntry& entry : entries) {
    if (auto written = write_entry(entry); !written) return written;
  }
  return {};
}

Result<void> register_registry_scheme(std::string_view scheme, std::string_view identifier) {
  auto exe = win32_executable_path();
  if (!exe) return std::unexpected(exe.error());
  return write_registry_entries(registry_entries(scheme, identifier, *exe));
}

}  // namespace skiff::plugins::deep_link
