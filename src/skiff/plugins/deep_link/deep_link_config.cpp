// The "deep-link" section: {"desktop": {"schemes": [...]}} or a list of
// such "desktop" objects, whose scheme lists are taken one after another.
#include "skiff/plugins/deep_link/deep_link_config.h"

#include <algorithm>

#include "base/json_string.h"

namespace skiff::plugins::deep_link {
namespace {

Result<void> append_schemes(const nlohmann::json& options, std::vector<std::string>& out) {
  if (!options.is_object()) return std::unexpected("invalid deep-link config: desktop options must be an object");
  const auto schemes = options.find("schemes");
  if (schemes == options.end() || schemes->is_null()) return {};
  if (!schemes->is_array()) return std::unexpected("invalid deep-link config: `schemes` must be a list of strings");
  for (const nlohmann::json& scheme : *schemes) {
    if (!scheme.is_string()) return std::unexpected("invalid deep-link config: `schemes` must be a list of strings");
    out.push_back(scheme.get<std::string>());
  }
  return {};
}

}  // namespace

Result<std::optional<DeepLinkConfig>> parse_deep_link_config(const nlohmann::json& section) {
  if (section.is_null()) return std::nullopt;
  if (!section.is_object()) return std::unexpected("invalid deep-link config: expected an object");
  DeepLinkConfig config;
  const auto desktop = section.find("desktop");
  if (desktop == section.end() || desktop->is_null()) return config;
  if (desktop->is_array()) {
    for (const nlohmann::json& options : *desktop) {
      if (auto added = append_schemes(options, config.schemes); !added) return std::unexpected(added.error());
    }
  } else if (auto added = append_schemes(*desktop, config.schemes); !added) {
    return std::unexpected(added.error());
  }
  return config;
}

std::optional<base::Url> startup_link(std::span<const std::string> args, std::span<const std::string> schemes) {
  if (args.size() != 2) return std::nullopt;
  auto url = base::Url::parse(args[1]);
  if (!url) return std::nullopt;
  if (std::find(schemes.begin(), schemes.end(), url->scheme()) == schemes.end()) return std::nullopt;
  return std::move(*url);
}

std::string new_url_payload(std::span<const base::Url> links) {
  std::string payload = "[";
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (i != 0) payload += ',';
    payload += base::json_quote(links[i].href());
  }
  payload += ']';
  return payload;
}

}  // namespace skiff::plugins::deep_link
