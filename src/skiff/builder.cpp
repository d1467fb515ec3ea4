// The application builder: plugins in registration order, the local content
// scheme, menu listeners and the setup hook.
#include "config/asset_table.h"
#include "skiff/app.h"
#include "skiff/app_core.h"

namespace skiff {
namespace {

constexpr const char* kLocalScheme = "skiff";

SchemeHandler local_content_handler(std::weak_ptr<detail::AppCore> weak) {
  return [weak](const std::string& uri) {
    auto core = weak.lock();
    if (!core) return SchemeResponse{500, "text/plain", {}, {}};
    auto asset = config::serve_app_asset(core->context.assets, uri);
    return SchemeResponse{asset.status, std::move(asset.content_type), std::move(asset.headers),
                          std::move(asset.body)};
  };
}

}  // namespace

Builder::Builder(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::on_menu_event(MenuListener listener) {
  menu_listeners_.push_back(std::move(listener));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<App> Builder::build(config::StartupContext context, std::vector<std::string> args) {
  auto core = std::make_shared<detail::AppCore>(runtime_, plugins_, std::move(context), std::move(args));
  core->setup = setup_;
  for (const auto& listener : menu_listeners_) core->add_menu_listener(listener);
  App app{AppHandle(core)};

  // The runtime comes first: a backend that cannot serve a webview (no
  // display) ends the build before any plugin claims anything.
  if (auto registered = runtime_->register_scheme(kLocalScheme, local_content_handler(core)); !registered) {
    return std::unexpected(registered.error());
  }

  static const nlohmann::json kNoSection;
  for (const auto& plugin : core->plugins) {
    const auto section = core->context.config.plugins.find(std::string(plugin->name()));
    const nlohmann::json& settings = section == core->context.config.plugins.end() ? kNoSection : section->second;
    if (auto ready = plugin->initialize(app.handle(), settings); !ready) return std::unexpected(ready.error());
  }
  return app;
}

}  // namespace skiff
