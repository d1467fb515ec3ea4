// The desktop's proxy rules for one URL, as GIO's default proxy resolver
// gives them to every GIO program (the webview of the window included): the
// desktop's proxy settings where the desktop has them, else the proxy
// environment variables.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace update {

// The resolver's answers for `url`, in the order they are to be tried
// ("direct://", "http://host:port", "socks://host:port", ...). The error is
// the resolver's own message.
std::expected<std::vector<std::string>, std::string> lookup_system_proxies(const std::string& url);

// What libcurl is to use for the resolver's answers: "" for a direct
// connection, else the proxy URL in libcurl's terms. Answers libcurl cannot
// speak are skipped; the error says that none of them was usable.
std::expected<std::string, std::string> curl_proxy_from(std::span<const std::string> answers);

}  // namespace update
