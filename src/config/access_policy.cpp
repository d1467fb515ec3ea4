// Builds the access policy and decides page commands against it: caller
// classification, grant resolution, the gate, and the opener's URL scope.
#include "config/access_policy.h"

#include <algorithm>
#include <array>

#include "base/url.h"
#include "base/url_pattern.h"
#include "base/url_pattern_constructor_string.h"
#include "mirva/deployment.h"

namespace config {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kChannelFetchCommand = "fetch";
constexpr std::string_view kOpenerScope = "opener";
constexpr std::string_view kOpenerUrlPatterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

constexpr std::array<std::string_view, 23> kAllowedCommandKeys = {
    "plugin:app|version",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|remove_listener",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:opener|open_url",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|set_badge_count",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};

std::expected<base::Glob, std::string> parse_window_glob(std::string_view text) {
  auto glob = base::Glob::parse(text);
  if (!glob) return std::unexpected("the window glob \"" + std::string(text) + "\" does not parse: " + glob.error());
  return glob;
}

std::expected<AccessGrant, std::string> local_grant(std::string_view window_glob) {
  auto glob = parse_window_glob(window_glob);
  if (!glob) return std::unexpected(glob.error());
  AccessGrant grant{LocalContentOrigin{}, {}, {}, std::nullopt};
  grant.windowGlobs.push_back(std::move(*glob));
  return grant;
}

std::expected<AccessGrant, std::string> remote_grant(std::string_view pattern_text, std::string_view window_glob) {
  auto glob = parse_window_glob(window_glob);
  if (!glob) return std::unexpected(glob.error());
  auto origin = parse_origin_pattern(pattern_text);
  if (!origin) return std::unexpected(origin.error());
  AccessGrant grant{std::move(*origin), {}, {}, std::nullopt};
  grant.windowGlobs.push_back(std::move(*glob));
  return grant;
}

AccessScope opener_scope() {
  AccessScope scope;
  for (std::string_view url : kOpenerUrlPatterns) {
    nlohmann::json object = nlohmann::json::object();
    object["url"] = std::string(url);
    scope.allow.emplace_back(std::move(object));
  }
  return scope;
}

// Scheme, host and port of a URL with an authority, as written; a default
// port written out counts as no port.
struct Authority {
  std::string_view scheme;
  std::string_view host;
  std::string_view port;
};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

std::optional<Authority> split_authority(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Authority out{url.substr(0, colon), {}, {}};
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return out;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  out.host = authority;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = authority.substr(0, close + 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') out.port = authority.substr(close + 2);
  } else if (const std::size_t p = authority.find(':'); p != std::string_view::npos) {
    out.host = authority.substr(0, p);
    out.port = authority.substr(p + 1);
  }
  if ((equal_ignoring_ascii_case(out.scheme, "http") && out.port == "80") ||
      (equal_ignoring_ascii_case(out.scheme, "https") && out.port == "443")) {
    out.port = {};
  }
  return out;
}

bool is_protocol_host(std::string_view host, std::string_view protocol_name) {
  constexpr std::string_view kSuffix = ".localhost";
  return host.size() == protocol_name.size() + kSuffix.size() &&
         equal_ignoring_ascii_case(host.substr(0, protocol_name.size()), protocol_name) &&
         equal_ignoring_ascii_case(host.substr(protocol_name.size()), kSuffix);
}

// The caller's URL, parsed once and only when a remote grant needs it.
class CallerUrl {
 public:
  explicit CallerUrl(std::string_view text) : text_(text) {}
  const base::Url* get() {
    if (!parsed_) parsed_ = base::Url::parse(text_);
    return *parsed_ ? &**parsed_ : nullptr;
  }

 private:
  std::string_view text_;
  std::optional<std::expected<base::Url, std::string>> parsed_;
};

bool origin_matches(const GrantOrigin& origin, const CallerOrigin& caller, CallerUrl& url) {
  if (const auto* pattern = std::get_if<OriginPattern>(&origin)) {
    if (caller.kind != CallerOrigin::Kind::Remote) return false;
    const base::Url* parsed = url.get();
    return parsed != nullptr && pattern->test(*parsed);
  }
  return caller.kind == CallerOrigin::Kind::Local;
}

bool any_glob_matches(const std::vector<base::Glob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(), [&](const base::Glob& g) { return g.matches(label); });
}

}  // namespace

ScopeEntry::ScopeEntry(nlohmann::json value) : value_(std::move(value)) {
  if (!value_.is_object()) return;
  auto url_member = value_.find("url");
  if (url_member == value_.end() || !url_member->is_string()) return;
  if (auto glob = base::Glob::parse(url_member->get_ref<const std::string&>())) url_ = std::move(*glob);
}

bool ScopeEntry::matches(std::string_view url, std::optional<std::string_view> with) const {
  if (!url_) return false;
  if (with) {
    auto app = value_.find("app");
    if (app == value_.end() || !app->is_string() || app->get_ref<const std::string&>() != *with) return false;
  }
  return url_->matches(url);
}

void to_json(nlohmann::json& out, const ScopeEntry& entry) { out = entry.value(); }

bool OriginPattern::test(std::string_view url) const { return pattern && pattern->test(url); }
bool OriginPattern::test(const base::Url& url) const { return pattern && pattern->test(url); }

PolicyLiterals shipped_policy_literals() {
  return PolicyLiterals{
      .dev_console_pattern = "https://" + std::string(mirva::deployment::kDevConsoleHost) + "/*",
      .console_pattern = "https://" + std::string(mirva::deployment::kConsoleHost) + "/*",
      .window_glob = "main",
  };
}

std::span<const std::string_view> allowed_command_keys() { return kAllowedCommandKeys; }

std::expected<OriginPattern, std::string> parse_origin_pattern(std::string_view text) {
  const auto fail = [&](const std::string& error) {
    return std::unexpected("the URL pattern \"" + std::string(text) + "\" does not parse: " + error);
  };
  auto init = base::url_pattern::parse_constructor_string(text);
  if (!init) return fail(init.error());
  if (!init->protocol) return fail("the pattern names no protocol");
  // A grant's pattern speaks of an origin: an unwritten (or empty) query and
  // fragment, and an unwritten, empty or root path, accept any.
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto pattern = base::UrlPattern::create(*init);
  if (!pattern) return fail(pattern.error());
  return OriginPattern{std::make_shared<const base::UrlPattern>(std::move(*pattern)), std::string(text)};
}

std::expected<AccessPolicy, std::string> build_access_policy(const PolicyLiterals& literals) {
  AccessPolicy policy;
  for (std::string_view key : kAllowedCommandKeys) {
    std::vector<AccessGrant> grants;
    auto local = local_grant(literals.window_glob);
    if (!local) return std::unexpected(local.error());
    grants.push_back(std::move(*local));
    for (const std::string* pattern : {&literals.dev_console_pattern, &literals.console_pattern}) {
      auto remote = remote_grant(*pattern, literals.window_glob);
      if (!remote) return std::unexpected(remote.error());
      grants.push_back(std::move(*remote));
    }
    insert_replacing(policy.allowedCommands, std::string(key), std::move(grants));
  }
  policy.commandScopes = literals.command_scopes;
  insert_replacing(policy.globalScopes, std::string(kOpenerScope), opener_scope());
  policy.appManifestPresent = false;
  return policy;
}

std::expected<AccessPolicy, std::string> build_access_policy() { return build_access_policy(shipped_policy_literals()); }

CallerOrigin classify_caller(const LocalOrigin& local, std::string_view caller_url) {
  const CallerOrigin remote{CallerOrigin::Kind::Remote, caller_url};
  const std::optional<Authority> caller = split_authority(caller_url);
  if (!caller) return remote;
  if (equal_ignoring_ascii_case(caller->scheme, "http") || equal_ignoring_ascii_case(caller->scheme, "https")) {
    for (const std::string& name : local.http_served_protocols) {
      if (is_protocol_host(caller->host, name)) return {CallerOrigin::Kind::Local, caller_url};
    }
  }
  if (const std::optional<Authority> base = split_authority(local.frontend_base_url)) {
    if (equal_ignoring_ascii_case(base->scheme, caller->scheme) && equal_ignoring_ascii_case(base->host, caller->host) &&
        base->port == caller->port) {
      return {CallerOrigin::Kind::Local, caller_url};
    }
  }
  return remote;
}

std::vector<const AccessGrant*> resolve_grants(const AccessPolicy& policy, std::string_view key,
                                               const CallerOrigin& caller, std::string_view webview_label,
                                               std::string_view window_label) {
  std::vector<const AccessGrant*> out;
  CallerUrl url(caller.url);
  if (auto denied = policy.deniedCommands.find(key); denied != policy.deniedCommands.end()) {
    for (const AccessGrant& grant : denied->second) {
      if (origin_matches(grant.origin, caller, url)) return out;
    }
  }
  auto allowed = policy.allowedCommands.find(key);
  if (allowed == policy.allowedCommands.end()) return out;
  for (const AccessGrant& grant : allowed->second) {
    if (!origin_matches(grant.origin, caller, url)) continue;
    if (any_glob_matches(grant.webviewGlobs, webview_label) || any_glob_matches(grant.windowGlobs, window_label)) {
      out.push_back(&grant);
    }
  }
  return out;
}

std::string plugin_not_found(std::string_view plugin) { return "plugin " + std::string(plugin) + " not found"; }
std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }
std::string command_not_allowed(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

AccessDecision check_command_access(const AccessPolicy& policy, const LocalOrigin& local,
                                    const CommandRequest& request) {
  if (request.invoke_key != request.expected_invoke_key) return Dropped{};
  const CallerOrigin caller = classify_caller(local, request.caller_url);
  std::vector<const AccessGrant*> grants =
      resolve_grants(policy, request.command_key, caller, request.webview_label, request.window_label);

  const std::string_view key = request.command_key;
  const bool is_plugin_key = key.starts_with(kPluginPrefix);
  std::string_view plugin;
  std::string_view command;
  if (is_plugin_key) {
    const std::string_view rest = key.substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    plugin = rest.substr(0, bar);
    if (bar != std::string_view::npos) command = rest.substr(bar + 1).substr(0, rest.substr(bar + 1).find('|'));
  }
  const bool gated = is_plugin_key || caller.kind == CallerOrigin::Kind::Remote || policy.appManifestPresent;
  const bool channel_fetch = is_plugin_key && plugin == kChannelPluginName && command == kChannelFetchCommand;
  if (gated && grants.empty() && !channel_fetch) return Refused{command_not_allowed(key)};
  if (!is_plugin_key) return Refused{command_not_found(key)};  // the program has no commands of its own
  return Dispatch{std::string(plugin), std::string(command), std::move(grants)};
}

std::expected<void, std::string> check_open_url_scope(const AccessPolicy& policy,
                                                      std::span<const AccessGrant* const> grants,
                                                      std::string_view url, std::optional<std::string_view> with) {
  std::vector<const ScopeEntry*> allow;
  std::vector<const ScopeEntry*> deny;
  auto gather = [&](const AccessScope& scope) {
    for (const ScopeEntry& entry : scope.allow) allow.push_back(&entry);
    for (const ScopeEntry& entry : scope.deny) deny.push_back(&entry);
  };
  for (const AccessGrant* grant : grants) {
    if (grant == nullptr || !grant->scopeId) continue;
    if (auto scope = policy.commandScopes.find(*grant->scopeId); scope != policy.commandScopes.end()) gather(scope->second);
  }
  if (auto scope = policy.globalScopes.find(kOpenerScope); scope != policy.globalScopes.end()) gather(scope->second);

  auto matches = [&](const ScopeEntry* entry) { return entry->matches(url, with); };
  const bool denied = std::any_of(deny.begin(), deny.end(), matches);
  if (!denied && std::any_of(allow.begin(), allow.end(), matches)) return {};
  std::string text = "Not allowed to open url " + std::string(url);
  if (with) text += " with " + std::string(*with);
  return std::unexpected(std::move(text));
}

}  // namespace config
