// The opener plugin: open_url and its page command.
#include "skiff/plugins/opener/opener.h"

#include "config/access_policy.h"
#include "config/startup_context.h"
#include "embed/opener_link_clicks_js.embed.h"
#include "skiff/app.h"

namespace skiff::plugins::opener {
namespace {

Result<std::optional<std::string>> optional_text_arg(const nlohmann::json& args, const char* key) {
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `open_url`: expected a string");
  }
  return std::optional<std::string>{found->get<std::string>()};
}

}  // namespace

OpenerPlugin::OpenerPlugin(std::shared_ptr<DefaultHandlerLauncher> launcher) : launcher_(std::move(launcher)) {}

Result<void> OpenerPlugin::initialize(const AppHandle&, const nlohmann::json&) { return {}; }

std::vector<std::string> OpenerPlugin::page_scripts() const {
  const auto bytes = embedded::opener_link_clicks_js();
  return {std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
}

Result<void> OpenerPlugin::open_url(std::string_view url, std::optional<std::string_view> with) const {
  if (with) return std::unexpected("opening with a named program is not supported: " + std::string(*with));
  return launcher_->launch(url);
}

std::optional<Result<nlohmann::json>> OpenerPlugin::invoke(const AppHandle& app, const InvokeRequest& request) {
  if (request.command != "open_url") return std::nullopt;
  if (!request.args.is_object()) return std::unexpected("invalid args for command `open_url`: expected an object");
  auto url = optional_text_arg(request.args, "url");
  if (!url) return std::unexpected(url.error());
  if (!*url) return std::unexpected("invalid args `url` for command `open_url`: missing required key url");
  auto with = optional_text_arg(request.args, "with");
  if (!with) return std::unexpected(with.error());
  std::optional<std::string_view> with_view;
  if (*with) with_view = **with;

  if (auto allowed = config::check_open_url_scope(app.context().authority.policy, request.grants, **url, with_view); !allowed) {
    return std::unexpected(allowed.error());
  }
  if (auto opened = open_url(**url, with_view); !opened) return std::unexpected(opened.error());
  return nlohmann::json(nullptr);
}

std::shared_ptr<OpenerPlugin> init(std::shared_ptr<DefaultHandlerLauncher> launcher) {
  return std::make_shared<OpenerPlugin>(std::move(launcher));
}

std::shared_ptr<OpenerPlugin> init() { return init(make_gio_launcher()); }

}  // namespace skiff::plugins::opener
