// GIO's default proxy resolver, and its answers in libcurl's terms.
#include "update/system_proxy.h"

#include <gio/gio.h>

#include <memory>
#include <string_view>

namespace update {
namespace {

struct StrvDeleter {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};
using Strv = std::unique_ptr<gchar*, StrvDeleter>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

// libcurl's scheme for a proxy protocol GIO names; empty when libcurl has
// none. GIO's SOCKS 5 and its generic "socks" hand the host name to the
// proxy, which is libcurl's "socks5h"; SOCKS 4 resolves locally, 4a does not.
std::string_view curl_scheme_for(std::string_view protocol) {
  if (protocol == "http" || protocol == "https" || protocol == "socks4" || protocol == "socks4a") return protocol;
  if (protocol == "socks" || protocol == "socks5") return "socks5h";
  return {};
}

}  // namespace

std::expected<std::vector<std::string>, std::string> lookup_system_proxies(const std::string& url) {
  // The default resolver is a process-wide object owned by GIO.
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  GError* raw_error = nullptr;
  Strv answers(g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &raw_error));
  Error error(raw_error);
  if (error) return std::unexpected(std::string(error->message));
  std::vector<std::string> out;
  for (gchar** p = answers.get(); p != nullptr && *p != nullptr; ++p) out.emplace_back(*p);
  return out;
}

std::expected<std::string, std::string> curl_proxy_from(std::span<const std::string> answers) {
  // The first answer that can be used wins; a direct connection only when
  // the resolver offers one.
  for (const auto& answer : answers) {
    const auto colon = answer.find("://");
    if (colon == std::string::npos) continue;
    const std::string_view protocol(answer.data(), colon);
    if (protocol == "direct") return std::string();
    const std::string_view scheme = curl_scheme_for(protocol);
    if (scheme.empty() || answer.size() == colon + 3) continue;
    return std::string(scheme) + answer.substr(colon);
  }
  return std::unexpected(std::string("no usable proxy among the system's proxy settings"));
}

}  // namespace update
