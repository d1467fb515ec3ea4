// The updater's install operation and the install thread's steps, over
// explicit dependencies.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/available_update.h"
#include "update/pending_update.h"
#include "update/shell_execute.h"

namespace update {

// Creates "<app>-<version>-updater-XXXXXX" in `temp_dir`, exclusively and
// with mode 0700.
std::expected<std::filesystem::path, std::string> create_work_folder(const std::filesystem::path& temp_dir,
                                                                     std::string_view app_name,
                                                                     std::string_view version);

// Writes the installer, runs the pre-exit hook and starts the installer.
// Returns success once the installer has started; on failure the installer
// file written for a plain installer package is deleted again.
std::expected<void, std::string> install_update(const AvailableUpdate& update, std::span<const std::uint8_t> package,
                                                const std::filesystem::path& temp_dir, ShellExecutor& shell,
                                                const std::optional<std::string>& system_root);

class InstallEnvironment {
 public:
  virtual ~InstallEnvironment() = default;
  virtual std::optional<std::filesystem::path> resume_record_path() = 0;
  virtual std::uint64_t unix_time_secs() = 0;
  virtual std::expected<std::filesystem::path, std::string> temp_dir() = 0;
  virtual ShellExecutor& shell() = 0;
  virtual std::optional<std::string> system_root() = 0;
  virtual void write_error_line(std::string_view line) = 0;
  // Ends the process; returns only in tests.
  virtual void exit_process(int code) = 0;
};

enum class InstallOutcome { NothingPending, Started, Failed };

// The install thread's steps: take, record, verify, install, and on failure
// the line and the put-back.
InstallOutcome run_install(PendingUpdate& pending, std::string_view return_path, InstallEnvironment& env);

}  // namespace update
