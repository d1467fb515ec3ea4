// The URL parser's failure messages, shared by its parts.
#pragma once

#include <string_view>

namespace base::url_error {

inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kIdnaError = "invalid international domain name";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kRelativeWithOpaqueBase = "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view kNoHostToSet = "a cannot-be-a-base URL doesn\u2019t have a host to set";
inline constexpr std::string_view kOverflow = "URLs more than 4 GB are not supported";

}  // namespace base::url_error
