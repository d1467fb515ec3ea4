// One check-and-download pass over explicit settings and dependencies.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/available_update.h"
#include "update/http_client.h"
#include "update/manifest.h"
#include "update/pending_update.h"

namespace update {

// What the updater is built from on every pass.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // serialised absolute URLs, tried in order
  std::string pubkey;
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  bool dangerous_insecure_transport_protocol = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
  std::string current_version;  // the running version as text
  PlatformTarget target;
  std::string app_name;
  std::vector<std::string> relaunch_args;
  std::function<void()> before_exit;
};

// The outside world of a pass.
class PassEnvironment {
 public:
  virtual ~PassEnvironment() = default;
  virtual HttpClient& http() = 0;
  // MIRVA_ZURE_UPDATE_URL when it is set with a valid-Unicode value.
  virtual std::optional<std::string> update_url_override() = 0;
  virtual std::expected<std::filesystem::path, std::string> current_exe() = 0;
  virtual void write_error_line(std::string_view line) = 0;
  // Tells the page of the pending update.
  virtual void announce() = 0;
};

// The endpoint URL with its template variables replaced.
std::string expand_endpoint_template(std::string_view endpoint, std::string_view current_version,
                                     const PlatformTarget& target);

// Asks the endpoints; nothing when no update is offered.
std::expected<std::optional<AvailableUpdate>, std::string> check_for_update(const UpdaterSettings& settings,
                                                                            HttpClient& http);

// Downloads the update's package and verifies it.
std::expected<std::vector<std::uint8_t>, std::string> download_update(const AvailableUpdate& update, HttpClient& http);

// The whole pass: announce again when an update is pending, else check,
// download, log, store and announce. `pending` may be null (not registered).
std::expected<void, std::string> run_check_pass(PendingUpdate* pending, UpdaterSettings settings, PassEnvironment& env);

}  // namespace update
