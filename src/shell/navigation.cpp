// The main window's navigation and new-window policy.
#include "shell/navigation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/form_urlencoded.h"
#include "mirva/deployment.h"
#include "shell/start_url.h"
#include "shell/variant.h"
#include "skiff/plugins/opener/opener.h"
#include "update/install.h"

namespace shell {
namespace {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

QueryPairs query_pairs(const base::Url& url) { return base::form_urlencoded::parse(url.query().value_or("")); }

std::optional<std::string> first_value(const QueryPairs& pairs, std::string_view key) {
  for (const auto& [name, value] : pairs) {
    if (name == key) return value;
  }
  return std::nullopt;
}

bool is_update_install_trigger(const base::Url& target) {
  return target.pathname() == kUpdateInstallPath && target.origin() == console_origin();
}

bool is_console_host(const base::Url& target) {
  if (!target.has_host()) return false;
  const std::string host = target.host_serialized();
  return host == mirva::deployment::kConsoleHost || host == mirva::deployment::kDevConsoleHost;
}

bool is_google_sign_in_start(const base::Url& target) {
  if (target.pathname() != kGoogleSignInStartPath) return false;
  if (target.origin() != console_origin() && !is_console_host(target)) return false;
  return target.scheme() == "https";
}

}  // namespace

bool contains_backslash(std::string_view text) { return text.find('\\') != std::string_view::npos; }

std::string sanitize_return_path(const std::optional<std::string>& value) {
  if (!value || value->empty()) return "/";
  if (value->front() != '/') return "/";
  if (*value == "/") return *value;
  if (value->starts_with("//")) return "/";
  if (contains_backslash(*value)) return "/";
  return *value;
}

std::optional<std::string> update_install_return_path(const base::Url& target) {
  if (!is_update_install_trigger(target)) return std::nullopt;
  return sanitize_return_path(first_value(query_pairs(target), "return"));
}

std::optional<std::string> sign_in_browser_url(const base::Url& target) {
  if (!is_google_sign_in_start(target)) return std::nullopt;
  base::Url outgoing = target;
  if (dev_variant() && !first_value(query_pairs(target), "app")) {
    base::form_urlencoded::append_query_pair(outgoing, "app", "dev");
  }
  return outgoing.href();
}

std::vector<skiff::NavigationClaim> navigation_claims() {
  std::vector<skiff::NavigationClaim> claims;
  const std::string origin = console_origin();
  auto console = base::Url::parse(origin);
  // An opaque console origin, or a start URL that is no URL, is matched by no target.
  const bool console_is_origin = origin != "null" && console && console->has_host() && console->origin() == origin;
  if (console_is_origin) {
    claims.push_back({console->scheme(), console->host_serialized(), console->port(), false,
                      std::string(kUpdateInstallPath)});
    if (console->scheme() == "https") {
      claims.push_back({"https", console->host_serialized(), console->port(), false,
                        std::string(kGoogleSignInStartPath)});
    }
  }
  for (std::string_view host : {mirva::deployment::kConsoleHost, mirva::deployment::kDevConsoleHost}) {
    claims.push_back({"https", std::string(host), "", true, std::string(kGoogleSignInStartPath)});
  }
  return claims;
}

bool handle_navigation(const skiff::AppHandle& app, const base::Url& target, ThreadSpawner& threads) {
  if (auto return_path = update_install_return_path(target)) {
    spawn_detached_or_fatal(threads, [app, path = std::move(*return_path)]() mutable {
      update::install_pending_update(std::move(app), std::move(path));
    });
    return false;
  }
  if (auto browser_url = sign_in_browser_url(target)) {
    if (auto opener = app.plugin<skiff::plugins::opener::OpenerPlugin>()) {
      (void)opener->open_url(*browser_url, std::nullopt);
    }
    return false;
  }
  return true;
}

skiff::NewWindowResponse refuse_new_window(const base::Url& url, skiff::NewWindowFeatures features) {
  // Nothing of the request is kept.
  (void)url;
  (void)features;
  return skiff::NewWindowResponse::Deny;
}

}  // namespace shell
