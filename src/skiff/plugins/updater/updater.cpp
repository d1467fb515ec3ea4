// The updater plugin: holds the configuration the update service reads.
#include "skiff/plugins/updater/updater.h"

namespace skiff::plugins::updater {

Result<void> UpdaterPlugin::initialize(const AppHandle&, const nlohmann::json& config) {
  auto parsed = parse_updater_config(config);
  if (!parsed) return std::unexpected(section_error(name(), parsed.error()));
  config_ = std::move(*parsed);
  return {};
}

const UpdaterConfig& UpdaterPlugin::config() const { return config_; }

std::shared_ptr<UpdaterPlugin> Builder::build() { return std::make_shared<UpdaterPlugin>(); }

}  // namespace skiff::plugins::updater
