// The start-up context: everything the program knows about itself, built
// once at start from built-in literals and handed whole to the window shell.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_policy.h"
#include "config/asset_table.h"
#include "config/builtin_config.h"
#include "config/permission_manifest.h"
#include "config/rgba_image.h"
#include "config/scope_cache.h"

namespace config {

struct CommandAuthority {
  TextMap<PermissionManifest> manifests;
  AccessPolicy policy;
  std::map<std::uint64_t, ScopeCache> commandScopeCaches;
  ScopeCache globalScopeCache;
};

struct StartupContext {
  BuiltinConfig config;
  PackageDetails packageDetails;
  std::optional<std::vector<std::uint8_t>> appIcon;
  std::optional<RgbaImage> defaultWindowIcon;
  std::optional<RgbaImage> trayIcon;
  CommandAuthority authority;
  AssetTable assets;
  std::optional<std::vector<std::string_view>> pluginScripts;
};

// Builds the context from the built-in literals. A literal that does not
// parse writes a fatal report, then the failure line, and ends the process
// with status 101.
StartupContext build_startup_context(AssetTable assets);

// Runs build_startup_context on a thread of its own with an 8 MiB stack and
// waits for it. A thread that cannot start, or a build that fails, ends the
// process with status 101.
StartupContext run_context_thread(AssetTable assets);

}  // namespace config
