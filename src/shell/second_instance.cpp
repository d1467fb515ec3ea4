// Hand-over from a later start, and registration of the program's URL schemes.
#include "shell/second_instance.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/url.h"
#include "shell/show_main_window.h"
#include "skiff/plugins/deep_link/deep_link.h"

namespace shell {
namespace {

using skiff::plugins::deep_link::DeepLinkPlugin;

void forward_link(const skiff::AppHandle& app, const DeepLinkPlugin& plugin, const std::vector<std::string>& args) {
  if (args.size() != 2) return;
  auto link = base::Url::parse(args[1]);
  if (!link) return;
  const auto& schemes = plugin.schemes();
  if (std::find(schemes.begin(), schemes.end(), link->scheme()) == schemes.end()) return;

  auto held = plugin.lock_current_links();
  plugin.replace_current_links(held, {*link});
  const std::string payload = nlohmann::json::array({link->href()}).dump();
  (void)app.emit(skiff::plugins::deep_link::kNewUrlEvent, payload);
}

}  // namespace

void handle_second_instance(const skiff::AppHandle& app, std::vector<std::string> args, std::string cwd) {
  (void)cwd;
  auto plugin = app.plugin<DeepLinkPlugin>();
  if (plugin && plugin->has_config()) forward_link(app, *plugin, args);
  show_main_window(app);
}

skiff::Result<void> register_url_schemes(const skiff::AppHandle& app) {
  auto plugin = app.plugin<DeepLinkPlugin>();
  if (!plugin || !plugin->has_config()) return {};
  for (const auto& scheme : plugin->schemes()) {
    auto registered = plugin->register_scheme(app, scheme);
    if (!registered) return registered;
  }
  return {};
}

}  // namespace shell
