// Helpers of the Windows tests: child processes started with an exact
// command line, temporary folders, and files read and waited for.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace win32_test {

// The folder of the running test program, where its helpers are built.
inline std::filesystem::path program_folder() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path();
}

// A fresh folder under the temporary folder, removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& name) {
    path_ = std::filesystem::temp_directory_path() /
            (name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64()));
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ChildProcess {
  HANDLE process = nullptr;
  ChildProcess() = default;
  explicit ChildProcess(HANDLE handle) : process(handle) {}
  ChildProcess(ChildProcess&& other) noexcept : process(std::exchange(other.process, nullptr)) {}
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess() {
    if (process == nullptr) return;
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) ::TerminateProcess(process, 99);
    ::CloseHandle(process);
  }
  // The exit code, or nothing when the process is still running after `timeout`.
  std::optional<DWORD> wait(std::chrono::milliseconds timeout) const {
    if (::WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
  }
};

// Starts `command_line` as given; `environment` entries ("NAME=value") are
// added to this process's environment for the child only.
inline ChildProcess start_process(const std::filesystem::path& program, std::wstring command_line,
                                  const std::vector<std::wstring>& environment = {},
                                  const std::optional<std::filesystem::path>& directory = std::nullopt) {
  std::wstring block;
  if (!environment.empty()) {
    const LPWCH current = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = current; *entry != L'\0'; entry += std::wcslen(entry) + 1) block.append(entry).push_back(L'\0');
    ::FreeEnvironmentStringsW(current);
    for (const std::wstring& entry : environment) block.append(entry).push_back(L'\0');
    block.push_back(L'\0');
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const std::wstring dir = directory ? directory->wstring() : std::wstring();
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : block.data(), directory ? dir.c_str() : nullptr, &startup,
                        &info)) {
    return ChildProcess();
  }
  ::CloseHandle(info.hThread);
  return ChildProcess(info.hProcess);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits up to `timeout` for the file to exist.
inline bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// `text` in double quotes (for paths without quotes or trailing backslashes).
inline std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace win32_test
