// Builds the start-up context in its fixed order from the built-in literals.
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "config/context_literals.h"
#include "base/fatal_report.h"

namespace config {

ContextLiterals shipped_context_literals() {
  return ContextLiterals{.version_text = std::string(kVersionText), .policy = shipped_policy_literals()};
}

std::expected<StartupContext, std::string> build_startup_context_from(AssetTable assets,
                                                                      const ContextLiterals& literals,
                                                                      IconSource& icons) {
  BuiltinConfig config = make_builtin_config();
  AssetTable owned_assets = assets;
  std::optional<RgbaImage> window_icon = load_default_window_icon(icons);
  auto package = make_package_details(literals.version_text);
  if (!package) {
    return std::unexpected("the built-in version \"" + literals.version_text +
                           "\" is not a semantic version: " + package.error());
  }
  TextMap<PermissionManifest> manifests = build_permission_manifests();
  auto policy = build_access_policy(literals.policy);
  if (!policy) return std::unexpected(policy.error());

  std::map<std::uint64_t, ScopeCache> command_scope_caches;
  for (const auto& entry : policy->commandScopes) command_scope_caches.try_emplace(entry.first);
  CommandAuthority authority{std::move(manifests), std::move(*policy), std::move(command_scope_caches), ScopeCache{}};

  return StartupContext{
      .config = std::move(config),
      .packageDetails = std::move(*package),
      .appIcon = std::nullopt,
      .defaultWindowIcon = std::move(window_icon),
      .trayIcon = std::nullopt,
      .authority = std::move(authority),
      .assets = owned_assets,
      .pluginScripts = std::nullopt,
  };
}

StartupContext build_startup_context(AssetTable assets) {
  std::unique_ptr<IconSource> icons = make_platform_icon_source();
  auto context = build_startup_context_from(assets, shipped_context_literals(), *icons);
  if (!context) {
    base::write_fatal_report(context.error());
    std::fwrite(kContextFailedLine.data(), 1, kContextFailedLine.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*context);
}

}  // namespace config

static_assert(std::is_move_constructible_v<config::StartupContext> && std::is_move_assignable_v<config::StartupContext>);
