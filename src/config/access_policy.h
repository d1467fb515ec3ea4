// The access policy: which page commands a page may call, from which origins
// and windows, and the opener's URL scope; plus the decision for one call.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/glob.h"
#include "config/permission_manifest.h"

namespace base {
class Url;
class UrlPattern;
}

namespace config {

// A compiled URL pattern shared by every copy of a grant, with its text.
struct OriginPattern {
  std::shared_ptr<const base::UrlPattern> pattern;
  std::string text;

  // A URL that cannot be tested counts as no match.
  bool test(std::string_view url) const;
  bool test(const base::Url& url) const;
};

// Where a grant's caller must be.
struct LocalContentOrigin {};
using GrantOrigin = std::variant<LocalContentOrigin, OriginPattern>;

struct AccessGrant {
  GrantOrigin origin;
  std::vector<base::Glob> windowGlobs;
  std::vector<base::Glob> webviewGlobs;
  std::optional<std::uint64_t> scopeId;
};

// One entry of a scope: the JSON object as given, with its "url" member
// compiled as a glob when the entry is made, so a check compiles nothing.
class ScopeEntry {
 public:
  explicit ScopeEntry(nlohmann::json value);

  const nlohmann::json& value() const { return value_; }
  // The compiled "url" member; absent when the member is missing, is not a
  // string or does not parse as a glob (such an entry matches nothing).
  const std::optional<base::Glob>& url_glob() const { return url_; }
  // The glob matches `url` as given, and `with`, when given, is the entry's "app".
  bool matches(std::string_view url, std::optional<std::string_view> with) const;

 private:
  nlohmann::json value_;
  std::optional<base::Glob> url_;
};
void to_json(nlohmann::json& out, const ScopeEntry& entry);

struct AccessScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

struct AccessPolicy {
  TextMap<std::vector<AccessGrant>> allowedCommands;
  TextMap<std::vector<AccessGrant>> deniedCommands;
  std::map<std::uint64_t, AccessScope> commandScopes;
  TextMap<AccessScope> globalScopes;
  bool appManifestPresent = false;
};

// The texts the policy is built from; parsed when the policy is built.
struct PolicyLiterals {
  std::string dev_console_pattern;  // "https://" + development console host + "/*"
  std::string console_pattern;      // "https://" + production console host + "/*"
  std::string window_glob = "main";
  // Scopes that grants may name by id; the shipped policy has none.
  std::map<std::uint64_t, AccessScope> command_scopes;
};
PolicyLiterals shipped_policy_literals();

// The 23 command keys the window "main" may call.
std::span<const std::string_view> allowed_command_keys();

std::expected<OriginPattern, std::string> parse_origin_pattern(std::string_view text);
std::expected<AccessPolicy, std::string> build_access_policy(const PolicyLiterals& literals);
std::expected<AccessPolicy, std::string> build_access_policy();

// Where the running backend itself serves local content: the caller is local
// only at these origins. A loopback address names whatever server listens
// there, so `http(s)://<protocol>.localhost` is local only on a backend that
// serves its protocols at that host (WebView2's form); WebKitGTK serves them
// under their own scheme and lists none.
struct LocalOrigin {
  std::vector<std::string> http_served_protocols;  // e.g. {"skiff"} on WebView2, {} on WebKitGTK
  std::string frontend_base_url;                   // e.g. "skiff://localhost/"
};

// The calling page, classified: local content or a remote URL.
struct CallerOrigin {
  enum class Kind { Local, Remote };
  Kind kind;
  std::string_view url;
};
CallerOrigin classify_caller(const LocalOrigin& local, std::string_view caller_url);

// The grants of `key` that apply to the caller and labels, in stored order.
std::vector<const AccessGrant*> resolve_grants(const AccessPolicy& policy, std::string_view key,
                                               const CallerOrigin& caller, std::string_view webview_label,
                                               std::string_view window_label);

struct CommandRequest {
  std::string_view command_key;          // "plugin:window|start_dragging"
  std::string_view caller_url;           // the calling page's URL
  std::string_view webview_label;
  std::string_view window_label;
  std::string_view invoke_key;           // the key the request carries
  std::string_view expected_invoke_key;  // the run's own key
};

struct Dropped {};
struct Refused {
  std::string text;
};
struct Dispatch {
  std::string plugin;  // empty for keys without "plugin:"
  std::string command;
  std::vector<const AccessGrant*> grants;
};
using AccessDecision = std::variant<Dropped, Refused, Dispatch>;

// The bridge's reserved channel: "plugin:__SKIFF_CHANNEL__|fetch" passes the
// gate with no grants.
inline constexpr std::string_view kChannelPluginName = "__SKIFF_CHANNEL__";

AccessDecision check_command_access(const AccessPolicy& policy, const LocalOrigin& local,
                                    const CommandRequest& request);

// Refusal texts of dispatch, produced by the shell, which knows its plugins.
std::string plugin_not_found(std::string_view plugin);
std::string command_not_found(std::string_view name);
std::string command_not_allowed(std::string_view key);

// The opener's test of one `open_url` call against its scopes.
std::expected<void, std::string> check_open_url_scope(const AccessPolicy& policy,
                                                      std::span<const AccessGrant* const> grants,
                                                      std::string_view url, std::optional<std::string_view> with);

}  // namespace config
