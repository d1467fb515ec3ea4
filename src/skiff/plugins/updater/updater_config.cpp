// The "updater" section: camelCase keys (kebab-case too for the five flags),
// endpoints that must be HTTPS unless insecure transport is allowed.
#include <string>

#include "skiff/plugins/updater/updater.h"

namespace skiff::plugins::updater {
namespace {

constexpr std::string_view kInsecureEndpoint = "The configured updater endpoint must use a secure protocol like `https`.";

std::string invalid(std::string_view key, std::string_view expected) {
  return "invalid updater config: `" + std::string(key) + "` must be " + std::string(expected);
}

// The flag under its camelCase key, else its kebab-case key; false when absent.
Result<bool> flag(const nlohmann::json& section, std::string_view camel, std::string_view kebab) {
  for (std::string_view key : {camel, kebab}) {
    const auto found = section.find(key);
    if (found == section.end() || found->is_null()) continue;
    if (!found->is_boolean()) return std::unexpected(invalid(key, "a boolean"));
    return found->get<bool>();
  }
  return false;
}

Result<InstallMode> install_mode(const nlohmann::json& value) {
  if (value.is_null()) return InstallMode::Passive;
  if (!value.is_string()) return std::unexpected(invalid("installMode", "a string"));
  const std::string text = value.get<std::string>();
  if (text == "passive") return InstallMode::Passive;
  if (text == "basicUi") return InstallMode::BasicUi;
  if (text == "quiet") return InstallMode::Quiet;
  return std::unexpected("invalid updater config: unknown `installMode` \"" + text +
                         "\", expected one of `passive`, `basicUi`, `quiet`");
}

Result<std::vector<std::string>> text_list(const nlohmann::json& value, std::string_view key) {
  std::vector<std::string> out;
  if (value.is_null()) return out;
  if (!value.is_array()) return std::unexpected(invalid(key, "a list of strings"));
  for (const nlohmann::json& item : value) {
    if (!item.is_string()) return std::unexpected(invalid(key, "a list of strings"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<void> read_windows(const nlohmann::json& value, UpdaterConfig::Windows& windows) {
  if (value.is_null()) return {};
  if (!value.is_object()) return std::unexpected(invalid("windows", "an object"));
  auto mode = install_mode(value.value("installMode", nlohmann::json()));
  if (!mode) return std::unexpected(mode.error());
  windows.install_mode = *mode;
  auto args = text_list(value.value("installerArgs", nlohmann::json()), "installerArgs");
  if (!args) return std::unexpected(args.error());
  windows.installer_args = std::move(*args);
  return {};
}

}  // namespace

Result<UpdaterConfig> parse_updater_config(const nlohmann::json& section) {
  UpdaterConfig config;
  if (section.is_null()) return config;
  if (!section.is_object()) return std::unexpected("invalid updater config: expected an object");

  struct FlagKey {
    std::string_view camel, kebab;
    bool UpdaterConfig::*field;
  };
  static constexpr FlagKey kFlags[] = {
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       &UpdaterConfig::dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs", &UpdaterConfig::dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       &UpdaterConfig::dangerous_accept_invalid_hostnames},
      {"requireSignedVersion", "require-signed-version", &UpdaterConfig::require_signed_version},
      {"allowDowngrades", "allow-downgrades", &UpdaterConfig::allow_downgrades},
  };
  for (const FlagKey& key : kFlags) {
    auto value = flag(section, key.camel, key.kebab);
    if (!value) return std::unexpected(value.error());
    config.*key.field = *value;
  }

  if (const auto pubkey = section.find("pubkey"); pubkey != section.end() && !pubkey->is_null()) {
    if (!pubkey->is_string()) return std::unexpected(invalid("pubkey", "a string"));
    config.pubkey = pubkey->get<std::string>();
  }
  if (auto windows = read_windows(section.value("windows", nlohmann::json()), config.windows); !windows) {
    return std::unexpected(windows.error());
  }

  auto endpoints = text_list(section.value("endpoints", nlohmann::json()), "endpoints");
  if (!endpoints) return std::unexpected(endpoints.error());
  for (const std::string& text : *endpoints) {
    auto url = base::Url::parse(text);
    if (!url) return std::unexpected(url.error());
    if (url->scheme() != "https" && !config.dangerous_insecure_transport_protocol) {
      return std::unexpected(std::string(kInsecureEndpoint));
    }
    config.endpoints.push_back(std::move(*url));
  }
  return config;
}

}  // namespace skiff::plugins::updater
