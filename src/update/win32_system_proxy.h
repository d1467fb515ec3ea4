// The proxy the updater's requests take on Windows, asked anew for every
// URL: the proxy environment variables first, then the current user's
// Internet settings as WinHTTP reads them (the automatic configuration, a
// script or detection, for the URL, else the manual proxy and its bypass
// list), else a direct connection.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace update {

// A WinHTTP named proxy ("host:port", or "https=host:port;..." as the
// Internet settings write it) and its bypass list; no proxy is a direct
// connection.
struct ProxyRoute {
  std::wstring proxy;
  std::wstring bypass;
};

using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The route the proxy environment variables give for a URL of `scheme` to
// `host`: HTTPS_PROXY (or HTTP_PROXY for "http"), then ALL_PROXY, each read
// in upper case first and in lower case when absent, unless NO_PROXY names
// the host. Nothing when they name no proxy for it. The error is for a
// proxy WinHTTP cannot speak (it speaks HTTP proxies only).
std::optional<std::expected<ProxyRoute, std::string>> environment_proxy_route(std::string_view scheme,
                                                                            std::string_view host,
                                                                            const EnvironmentReader& read);

// Whether the NO_PROXY list (comma-separated; "*" for every host; an entry
// names the host and its subdomains, with or without a leading dot) names
// `host`.
bool no_proxy_names(std::string_view list, std::string_view host);

// The route for `url`: the environment, else the Internet settings.
std::expected<ProxyRoute, std::string> system_proxy_route(const std::string& url, std::string_view scheme,
                                                          std::string_view host);

}  // namespace update
