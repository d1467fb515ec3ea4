// The install thread over the application handle: its paths, the clock, the
// system shell and the process exit.
#include "update/install.h"

#include "base/clock.h"
#include "base/env.h"
#include "update/install_operation.h"
#include "update/stderr_line.h"

namespace update {
namespace {

class AppInstallEnvironment final : public InstallEnvironment {
 public:
  explicit AppInstallEnvironment(const skiff::AppHandle& app) : app_(app), shell_(make_system_shell_executor()) {}

  std::optional<std::filesystem::path> resume_record_path() override { return update::resume_record_path(app_); }
  std::uint64_t unix_time_secs() override { return base::unix_time_secs(); }
  std::expected<std::filesystem::path, std::string> temp_dir() override { return app_.path().temp_dir(); }
  ShellExecutor& shell() override { return *shell_; }
  std::optional<std::string> system_root() override {
    auto value = base::read_env("SYSTEMROOT");
    if (value.state != base::EnvState::Set) return std::nullopt;
    return std::move(value.value);
  }
  void write_error_line(std::string_view line) override { write_stderr_line(line); }
  void exit_process(int code) override { app_.exit(code); }

 private:
  const skiff::AppHandle& app_;
  std::unique_ptr<ShellExecutor> shell_;
};

}  // namespace

std::optional<std::filesystem::path> resume_record_path(const skiff::AppHandle& app) {
  auto folder = app.path().app_config_dir();
  if (!folder) return std::nullopt;
  return *folder / kResumeRecordFileName;
}

void install_pending_update(skiff::AppHandle app, std::string return_path) {
  auto pending = app.try_state<PendingUpdate>();
  if (!pending) return;
  AppInstallEnvironment env(app);
  run_install(*pending, return_path, env);
}

}  // namespace update
