// The updater plugin: reads the "updater" section of the configuration when
// the application is built and holds it for the update service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/url.h"
#include "skiff/plugin.h"

namespace skiff::plugins::updater {

enum class InstallMode { Passive, BasicUi, Quiet };

struct UpdaterConfig {
  std::vector<base::Url> endpoints;
  std::string pubkey;
  struct Windows {
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
  } windows;
  bool dangerous_insecure_transport_protocol = false, dangerous_accept_invalid_certs = false,
       dangerous_accept_invalid_hostnames = false, require_signed_version = false, allow_downgrades = false;
};

// The section's values; the errors are the texts the build fails with.
Result<UpdaterConfig> parse_updater_config(const nlohmann::json& section);

class UpdaterPlugin : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  Result<void> initialize(const AppHandle& app, const nlohmann::json& config) override;
  const UpdaterConfig& config() const;

 private:
  UpdaterConfig config_;
};

class Builder {
 public:
  std::shared_ptr<UpdaterPlugin> build();
};

}  // namespace skiff::plugins::updater
