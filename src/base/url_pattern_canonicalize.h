// URL Pattern encoding callbacks: canonicalize each component's fixed text through the URL parser.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace base::url_pattern {

// https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks
// Each returns the canonical form of `value`, or the URL parser's reason why
// `value` cannot appear in that component. The empty string is returned as is.
std::expected<std::string, std::string> canonicalize_protocol(std::string_view value);
std::expected<std::string, std::string> canonicalize_username(std::string_view value);
std::expected<std::string, std::string> canonicalize_password(std::string_view value);
std::expected<std::string, std::string> canonicalize_hostname(std::string_view value);
std::expected<std::string, std::string> canonicalize_ipv6_hostname(std::string_view value);
// With a protocol, that scheme's default port canonicalizes to "".
std::expected<std::string, std::string> canonicalize_port(std::string_view value,
                                                          std::optional<std::string_view> protocol = std::nullopt);
std::expected<std::string, std::string> canonicalize_port_without_protocol(std::string_view value);
std::expected<std::string, std::string> canonicalize_pathname(std::string_view value);
std::expected<std::string, std::string> canonicalize_opaque_pathname(std::string_view value);
std::expected<std::string, std::string> canonicalize_search(std::string_view value);
std::expected<std::string, std::string> canonicalize_hash(std::string_view value);

}  // namespace base::url_pattern
