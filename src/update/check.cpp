// The update pass over the application handle: the plugin's settings, the
// real HTTP client, environment and standard error.
#include "update/check.h"

#include <cerrno>
#include <system_error>

#include "base/env.h"
#include "config/startup_context.h"
#include "skiff/plugins/updater/updater.h"
#include "update/page_notice.h"
#include "update/shell_execute.h"
#include "update/stderr_line.h"

namespace update {
namespace {

std::optional<std::string> usable_env(const char* name) {
  auto value = base::read_env(name);
  if (value.state != base::EnvState::Set) return std::nullopt;
  return std::move(value.value);
}

InstallMode install_mode_of(skiff::plugins::updater::InstallMode mode) {
  switch (mode) {
    case skiff::plugins::updater::InstallMode::BasicUi: return InstallMode::BasicUi;
    case skiff::plugins::updater::InstallMode::Quiet: return InstallMode::Quiet;
    case skiff::plugins::updater::InstallMode::Passive: break;
  }
  return InstallMode::Passive;
}

class SystemPassEnvironment final : public PassEnvironment {
 public:
  explicit SystemPassEnvironment(skiff::AppHandle app)
      : app_(std::move(app)), http_(make_curl_http_client()) {}

  HttpClient& http() override { return *http_; }
  std::optional<std::string> update_url_override() override { return usable_env("MIRVA_ZURE_UPDATE_URL"); }
  std::expected<std::filesystem::path, std::string> current_exe() override {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    return path;
  }
  void write_error_line(std::string_view line) override { write_stderr_line(line); }
  void announce() override { announce_pending_update(app_); }

 private:
  skiff::AppHandle app_;
  std::unique_ptr<HttpClient> http_;
};

}  // namespace

std::expected<UpdaterSettings, std::string> gather_updater_settings(const skiff::AppHandle& app) {
  auto plugin = app.plugin<skiff::plugins::updater::UpdaterPlugin>();
  if (!plugin) return std::unexpected(std::string("Updater does not have any endpoints set."));
  const auto& config = plugin->config();

  UpdaterSettings settings;
  for (const auto& url : config.endpoints) settings.endpoints.push_back(url.href());
  settings.pubkey = config.pubkey;
  settings.install_mode = install_mode_of(config.windows.install_mode);
  settings.installer_args = config.windows.installer_args;
  // dangerous_accept_invalid_certs / _hostnames are deliberately not read:
  // TLS checks stay on whatever the configuration says.
  settings.dangerous_insecure_transport_protocol = config.dangerous_insecure_transport_protocol;
  settings.require_signed_version = config.require_signed_version;
  settings.allow_downgrades = config.allow_downgrades;
  // The running version is the package details' version; the configuration
  // record's appVersion is the window shell's and not read here.
  settings.current_version = app.context().packageDetails.version.to_string();
  settings.target.os = std::string(build_os_name());
  settings.target.arch = std::string(build_arch_name());
  settings.app_name = app.context().packageDetails.name;
  settings.relaunch_args = app.args();
  settings.before_exit = [app] { app.cleanup_before_exit(); };
  return settings;
}

std::expected<void, std::string> check_and_download_update(const skiff::AppHandle& app, PassEnvironment& env) {
  auto pending = app.try_state<PendingUpdate>();
  if (pending && pending->has_update()) {
    env.announce();
    return {};
  }
  auto settings = gather_updater_settings(app);
  if (!settings) return std::unexpected(std::move(settings.error()));
  return run_check_pass(pending.get(), std::move(*settings), env);
}

std::expected<void, std::string> check_and_download_update(const skiff::AppHandle& app) {
  auto env = make_system_pass_environment(app);
  return check_and_download_update(app, *env);
}

std::unique_ptr<PassEnvironment> make_system_pass_environment(const skiff::AppHandle& app) {
  return std::make_unique<SystemPassEnvironment>(app);
}

}  // namespace update
