// Sign-in links of the program's URL scheme, turned into console navigations.
#include "shell/deep_link.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/form_urlencoded.h"
#include "base/url.h"
#include "shell/second_instance.h"
#include "shell/start_url.h"
#include "shell/variant.h"
#include "skiff/plugins/deep_link/deep_link.h"

namespace shell {
namespace {

constexpr std::size_t kMaxTokenLength = 128;

// True when the link was already the last one seen; otherwise it becomes it.
bool is_repeat(const skiff::AppHandle& app, std::string_view url) {
  auto last = app.try_state<LastDeepLink>();
  if (!last) return false;
  std::lock_guard lock(last->mutex);
  if (last->link && *last->link == url) return true;
  last->link = std::string(url);
  return false;
}

struct SignInResult {
  std::optional<std::string> code;
  std::optional<std::string> state;
  bool has_error = false;
};

SignInResult read_sign_in_query(const base::Url& link) {
  SignInResult result;
  for (auto& [name, value] : base::form_urlencoded::parse(link.query().value_or(""))) {
    if (name == "code") {
      result.code = std::move(value);
    } else if (name == "state") {
      result.state = std::move(value);
    } else if (name == "error") {
      result.has_error = true;
    }
  }
  return result;
}

std::optional<std::string> choose_target(const SignInResult& query, const std::string& origin) {
  if (query.code && query.state && is_safe_token(*query.code, 32) && is_safe_token(*query.state, 16)) {
    return origin + "/api/auth/app/exchange?code=" + *query.code + "&state=" + *query.state;
  }
  if (query.has_error) return origin + "/login?app_login=cancel";
  return std::nullopt;
}

bool is_ascii_token_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A JSON array of absolute URL strings, or nothing when any part is off.
std::optional<std::vector<base::Url>> parse_link_payload(std::string_view payload) {
  // The JSON reader would skip a byte-order mark and stop at a NUL byte,
  // ignoring what follows; neither belongs to the payload's JSON text.
  if (payload.starts_with("\xEF\xBB\xBF") || payload.find('\0') != std::string_view::npos) return std::nullopt;
  auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<base::Url> links;
  for (const auto& element : json) {
    if (!element.is_string()) return std::nullopt;
    auto url = base::Url::parse(element.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    links.push_back(std::move(*url));
  }
  return links;
}

}  // namespace

bool is_safe_token(std::string_view text, std::size_t min_len) {
  if (text.size() < min_len || text.size() > kMaxTokenLength) return false;
  for (unsigned char c : text) {
    if (!is_ascii_token_char(c)) return false;
  }
  return true;
}

void handle_auth_link(const skiff::AppHandle& app, std::string_view url) {
  if (is_repeat(app, url)) return;
  const std::string origin = console_origin();
  auto link = base::Url::parse(url);
  if (!link) return;
  const std::string_view scheme = dev_variant() ? "dodovuzov-dev" : "dodovuzov";
  if (link->scheme() != scheme || !link->has_host() || link->host_serialized() != "auth") return;

  auto target = choose_target(read_sign_in_query(*link), origin);
  if (!target) return;

  auto window = app.get_webview_window("main");
  if (!window) return;
  if (auto parsed = base::Url::parse(*target)) (void)window->navigate(*parsed);
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

void handle_deep_link_event(const skiff::AppHandle& app, std::string_view payload) {
  auto links = parse_link_payload(payload);
  if (!links) return;
  for (const auto& link : *links) handle_auth_link(app, link.href());
}

void setup_deep_links(const skiff::AppHandle& app) {
  (void)register_url_schemes(app);

  skiff::AppHandle listener_app = app;
  app.listen(std::string(skiff::plugins::deep_link::kNewUrlEvent),
             [listener_app](std::string_view payload) { handle_deep_link_event(listener_app, payload); });

  auto plugin = app.plugin<skiff::plugins::deep_link::DeepLinkPlugin>();
  if (!plugin) return;
  auto current = plugin->get_current();
  if (!current || !*current) return;
  for (const auto& link : **current) handle_auth_link(app, link.href());
}

}  // namespace shell
