// The program's built-in configuration record and its package details.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/semver.h"

namespace config {

// Content-security policy and response-header settings of the local origin.
struct SecuritySettings {
  std::optional<std::string> csp;                                          // none
  std::vector<std::pair<std::string, std::string>> headers;                // none
  bool freezePrototype = false;
  bool isolation = false;                                                  // plain command bridge
};

struct AppSettings {
  std::vector<nlohmann::json> windows;  // windows created from the configuration: none
  bool trayIconDeclared = false;        // the shell creates no tray icon of its own
  SecuritySettings security;
  bool withGlobalPageApi = false;       // no page scripts from plugins
  // Switches the running program does not read.
  bool macOSPrivateApi = false;
  bool enableGtkAppId = false;
  bool enabledAssetProtocol = true;
};

struct BuildSettings {
  std::optional<std::string> frontendFolder;  // "../dist"
  bool removeUnusedCommands = false;
  bool additionalWatchFolders = true;
};

struct BundleSettings {
  std::vector<std::string> bundleIcons;  // packaging inputs, never opened at run time
  bool active = true;
  std::string minimumSystemVersion;      // "10.13"
  std::string bundleVersion;             // "1"
  std::string iosMinimumVersion;         // "15.0"
  std::uint32_t webviewInstallTimeout = 24;
  struct DmgLayout {
    std::uint32_t width = 660, height = 400;
    std::pair<std::int32_t, std::int32_t> appPosition{180, 170};
    std::pair<std::int32_t, std::int32_t> applicationFolderPosition{480, 170};
  } dmg;
  std::unordered_map<std::string, std::string> fileAssociations, resources, externalBinaries, linuxFiles;
};

struct BuiltinConfig {
  std::optional<std::string> productName;
  std::optional<std::string> appVersion;
  std::string appIdentifier;
  AppSettings appSettings;
  BuildSettings buildSettings;
  BundleSettings bundleSettings;
  // Plugin settings by plugin name; JSON objects keep members in key byte order.
  std::unordered_map<std::string, nlohmann::json> plugins;
};

struct PackageDetails {
  std::string name;
  base::SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view packageName;
};

// The configuration record with this program's values.
BuiltinConfig make_builtin_config();

// The package details; `version_text` is parsed as a semantic version.
std::expected<PackageDetails, std::string> make_package_details(std::string_view version_text);

// Whether an identifier selects the development variant: its last four bytes
// are ".dev" (an identifier shorter than four bytes never does).
bool is_dev_variant(std::string_view identifier);

inline constexpr std::string_view kDefaultProductName = "Mirva Rizi";
inline constexpr std::string_view kVersionText = "0.2.2";

}  // namespace config
