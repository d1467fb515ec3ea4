// The opener plugin: opens URLs with the system's default handler, serves
// the page's "open_url" command within the access policy's URL scope, and
// adds its link-click script to every page.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "skiff/plugin.h"
#include "skiff/plugins/opener/default_handler_launcher.h"

namespace skiff::plugins::opener {

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<DefaultHandlerLauncher> launcher);

  std::string_view name() const override { return "opener"; }
  Result<void> initialize(const AppHandle& app, const nlohmann::json& config) override;
  std::vector<std::string> page_scripts() const override;
  std::optional<Result<nlohmann::json>> invoke(const AppHandle& app, const InvokeRequest& request) override;

  // Opens the URL with the system's default handler; a named program
  // (`with`) is refused.
  Result<void> open_url(std::string_view url, std::optional<std::string_view> with) const;

 private:
  std::shared_ptr<DefaultHandlerLauncher> launcher_;
};

// The plugin with GIO's default-handler launch.
std::shared_ptr<OpenerPlugin> init();
// The plugin with a launcher of the caller's choice.
std::shared_ptr<OpenerPlugin> init(std::shared_ptr<DefaultHandlerLauncher> launcher);

}  // namespace skiff::plugins::opener
