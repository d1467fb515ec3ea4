// The update service's outside world on Windows: what a check pass and an
// install need of the system, without the window shell.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "update/check_pass.h"
#include "update/install_operation.h"
#include "update/win32_http_client.h"

namespace update {

// A variable of the process environment; nothing when it is unset.
std::optional<std::string> win32_environment_variable(const wchar_t* name);

class Win32PassEnvironment final : public PassEnvironment {
 public:
  // `announce` tells the page of the pending update.
  Win32PassEnvironment(WinHttpClientOptions options, std::function<void()> announce);
  HttpClient& http() override { return *http_; }
  std::optional<std::string> update_url_override() override;
  std::expected<std::filesystem::path, std::string> current_exe() override;
  void write_error_line(std::string_view line) override;
  void announce() override;

 private:
  std::unique_ptr<HttpClient> http_;
  std::function<void()> announce_;
};

class Win32InstallEnvironment final : public InstallEnvironment {
 public:
  // `app_identifier` names the application data folder of the record.
  explicit Win32InstallEnvironment(std::string app_identifier);
  // The user's roaming application-data folder joined with the identifier
  // and "resume-after-update.json".
  std::optional<std::filesystem::path> resume_record_path() override;
  std::uint64_t unix_time_secs() override;
  std::expected<std::filesystem::path, std::string> temp_dir() override;
  ShellExecutor& shell() override { return *shell_; }
  std::optional<std::string> system_root() override;
  void write_error_line(std::string_view line) override;
  // ExitProcess: no destructor or exit routine of this process runs.
  void exit_process(int code) override;

 private:
  std::string app_identifier_;
  std::unique_ptr<ShellExecutor> shell_;
};

}  // namespace update
