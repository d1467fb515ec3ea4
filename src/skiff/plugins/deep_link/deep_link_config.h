// The "deep-link" section of the configuration and the start-up link.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/url.h"
#include "skiff/types.h"

namespace skiff::plugins::deep_link {

struct DeepLinkConfig {
  std::vector<std::string> schemes;
};

// std::nullopt for a missing (null) section; an error for one of the wrong shape.
Result<std::optional<DeepLinkConfig>> parse_deep_link_config(const nlohmann::json& section);

// The link of a start with exactly one argument that is an absolute URL of
// one of the schemes (compared byte for byte with the parser's scheme).
std::optional<base::Url> startup_link(std::span<const std::string> args, std::span<const std::string> schemes);

// The event payload: a JSON array of the URLs' texts.
std::string new_url_payload(std::span<const base::Url> links);

}  // namespace skiff::plugins::deep_link
