// The proxy rules of the updater on Windows, over WinHTTP's reading of the
// user's Internet settings.
#include "update/win32_system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <memory>

#include "base/win32_text.h"

namespace update {
namespace {

// Strings WinHTTP hands over are the caller's to free with GlobalFree.
struct GlobalDeleter {
  void operator()(wchar_t* text) const { ::GlobalFree(text); }
};
using GlobalText = std::unique_ptr<wchar_t, GlobalDeleter>;

struct InternetDeleter {
  void operator()(void* handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

// The client's stall limit, for the script's own download.
constexpr int kScriptWaitMs = 60'000;

std::wstring text_of(const GlobalText& text) { return text ? std::wstring(text.get()) : std::wstring(); }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Upper case first, lower case when absent.
std::optional<std::string> read_either(const EnvironmentReader& read, const char* upper) {
  if (auto value = read(upper)) return value;
  return read(lower_ascii(upper).c_str());
}

// "http://host:port/" or "host:port" as WinHTTP's "host:port".
std::expected<std::wstring, std::string> winhttp_proxy_name(std::string_view proxy_url) {
  std::string_view rest = trimmed(proxy_url);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    if (lower_ascii(rest.substr(0, scheme_end)) != "http") {
      return std::unexpected("the proxy " + std::string(rest) + " is not an HTTP proxy");
    }
    rest.remove_prefix(scheme_end + 3);
  }
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
  // Credentials in the proxy URL are not sent.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.empty()) return std::unexpected(std::string("the proxy URL names no host"));
  return base::to_wide(rest);
}

// The proxy the automatic configuration gives for `url`; nothing when it
// finds no script or the script cannot be run.
std::optional<ProxyRoute> automatic_proxy(const std::wstring& url, bool detect, const wchar_t* script_url) {
  const Internet session(::WinHttpOpen(L"mirva-updater", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  // Fetching the script waits no longer than a request does for its bytes.
  ::WinHttpSetTimeouts(session.get(), kScriptWaitMs, kScriptWaitMs, kScriptWaitMs, kScriptWaitMs);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (script_url != nullptr) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script_url;
  }
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info)) return std::nullopt;
  const GlobalText proxy(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy) return ProxyRoute{};
  return ProxyRoute{text_of(proxy), text_of(bypass)};
}

}  // namespace

bool no_proxy_names(std::string_view list, std::string_view host) {
  const std::string name = lower_ascii(host);
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string_view raw = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string entry = lower_ascii(trimmed(raw));
    if (entry == "*") return true;
    if (entry.starts_with('.')) entry.erase(0, 1);
    if (!entry.empty() && (name == entry || (name.size() > entry.size() && name.ends_with("." + entry)))) return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

std::optional<std::expected<ProxyRoute, std::string>> environment_proxy_route(std::string_view scheme,
                                                                            std::string_view host,
                                                                            const EnvironmentReader& read) {
  auto proxy = read_either(read, scheme == "https" ? "HTTPS_PROXY" : "HTTP_PROXY");
  if (!proxy || proxy->empty()) proxy = read_either(read, "ALL_PROXY");
  if (!proxy || proxy->empty()) return std::nullopt;
  if (const auto no_proxy = read_either(read, "NO_PROXY"); no_proxy && no_proxy_names(*no_proxy, host)) {
    return std::expected<ProxyRoute, std::string>(ProxyRoute{});
  }
  auto name = winhttp_proxy_name(*proxy);
  if (!name) return std::expected<ProxyRoute, std::string>(std::unexpected(std::move(name.error())));
  return std::expected<ProxyRoute, std::string>(ProxyRoute{std::move(*name), L""});
}

std::expected<ProxyRoute, std::string> system_proxy_route(const std::string& url, std::string_view scheme,
                                                          std::string_view host) {
  const EnvironmentReader read = [](const char* name) -> std::optional<std::string> {
    std::wstring value(32767, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(base::to_wide(name).c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0 || length >= value.size()) return std::nullopt;
    value.resize(length);
    return base::from_wide(value);
  };
  if (auto route = environment_proxy_route(scheme, host, read)) return std::move(*route);

  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&settings)) return ProxyRoute{};  // no settings: direct
  const GlobalText script(settings.lpszAutoConfigUrl);
  const GlobalText proxy(settings.lpszProxy);
  const GlobalText bypass(settings.lpszProxyBypass);
  if (settings.fAutoDetect || script) {
    if (auto route = automatic_proxy(base::to_wide(url), settings.fAutoDetect != FALSE, script.get())) return *route;
    // No script was found or it failed: the manual settings apply.
  }
  if (proxy && *proxy != L'\0') return ProxyRoute{text_of(proxy), text_of(bypass)};
  return ProxyRoute{};
}

}  // namespace update
