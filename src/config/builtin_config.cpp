// The configuration record and package details with this program's values.
#include "config/builtin_config.h"

#include "mirva/deployment.h"

namespace config {
namespace {

constexpr std::string_view kFrontendFolder = "../dist";
constexpr std::string_view kBundleIcons[] = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                            "icons/icon.icns", "icons/icon.png",     "icons/icon.ico"};
constexpr std::string_view kDeepLinkScheme = "dodovuzov";
constexpr std::string_view kInstallMode = "passive";

// {"desktop": {"schemes": ["dodovuzov"]}}, built from the inside out.
nlohmann::json deep_link_section() {
  nlohmann::json schemes = nlohmann::json::array();
  schemes.push_back(std::string(kDeepLinkScheme));
  nlohmann::json desktop = nlohmann::json::object();
  desktop["schemes"] = std::move(schemes);
  nlohmann::json section = nlohmann::json::object();
  section["desktop"] = std::move(desktop);
  return section;
}

// {"endpoints": [...], "pubkey": "...", "windows": {"installMode": "passive"}}
nlohmann::json updater_section() {
  nlohmann::json section = nlohmann::json::object();
  nlohmann::json endpoints = nlohmann::json::array();
  endpoints.push_back(std::string(mirva::deployment::kUpdateEndpoint));
  section["endpoints"] = std::move(endpoints);
  section["pubkey"] = std::string(mirva::deployment::kUpdatePubkey);
  nlohmann::json windows = nlohmann::json::object();
  windows["installMode"] = std::string(kInstallMode);
  section["windows"] = std::move(windows);
  return section;
}

}  // namespace

BuiltinConfig make_builtin_config() {
  BuiltinConfig config;
  config.productName = std::string(kDefaultProductName);
  config.appVersion = std::string(kVersionText);
  config.appIdentifier = std::string(mirva::deployment::kAppIdentifier);
  config.buildSettings.frontendFolder = std::string(kFrontendFolder);
  for (std::string_view icon : kBundleIcons) config.bundleSettings.bundleIcons.emplace_back(icon);
  config.bundleSettings.bundleVersion = "1";
  config.bundleSettings.minimumSystemVersion = "10.13";
  config.bundleSettings.iosMinimumVersion = "15.0";
  config.plugins.insert_or_assign("deep-link", deep_link_section());
  config.plugins.insert_or_assign("updater", updater_section());
  return config;
}

std::expected<PackageDetails, std::string> make_package_details(std::string_view version_text) {
  auto version = base::SemVer::parse(std::string(version_text));
  if (!version) return std::unexpected(version.error());
  return PackageDetails{
      .name = std::string(kDefaultProductName),
      .version = std::move(*version),
      .authors = "",
      .description = "미르바 raz — 맥 데스크톱 앱",
      .packageName = "mirva-desk",
  };
}

bool is_dev_variant(std::string_view identifier) {
  return identifier.size() >= 4 && identifier.substr(identifier.size() - 4) == ".dev";
}

}  // namespace config
