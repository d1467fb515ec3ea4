// Permission manifests: the allow/deny permissions and default sets that the
// window shell and its plugins publish for their page commands.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace config {

// Text-keyed maps order their keys byte by byte, a prefix before the longer key.
template <class V>
using TextMap = std::map<std::string, V, std::less<>>;

struct PermissionCommands {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionScope {
  std::optional<std::vector<nlohmann::json>> allow;  // absent differs from empty
  std::optional<std::vector<nlohmann::json>> deny;
};

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  PermissionCommands commands;
  PermissionScope scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // references in their stored order
};

struct PermissionManifest {
  std::optional<PermissionSet> defaultSet;
  TextMap<PermissionEntry> entries;
  TextMap<PermissionSet> namedSets;
  std::optional<nlohmann::json> globalScopeSchema;
};

// "allow-" / "deny-" followed by the command with every "_" turned into "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);
PermissionEntry allow_entry(std::string_view command);
PermissionEntry deny_entry(std::string_view command);

// Stores `value` under `key` and hands back the value it replaced, if any.
template <class V>
std::optional<V> insert_replacing(TextMap<V>& map, std::string key, V value) {
  auto [it, inserted] = map.try_emplace(std::move(key), std::move(value));
  if (inserted) return std::nullopt;
  std::optional<V> old{std::move(it->second)};
  it->second = std::move(value);
  return old;
}

// The fifteen manifests of the window shell and its plugins, by name.
TextMap<PermissionManifest> build_permission_manifests();

}  // namespace config
