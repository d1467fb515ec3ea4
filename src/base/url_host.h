// The URL host parser and its IPv4 and IPv6 parts, writing serialized hosts.
//
// https://url.spec.whatwg.org/#host-parsing
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace base::url_host {

enum class HostKind { Domain, Opaque };

// Success, or one of the parser's failure messages (static text from url_errors.h).
using HostResult = std::expected<void, std::string_view>;

// Parses `input` as a host (a domain or IP address for special URLs, an opaque host for the
// others) and appends its serialization to `out`: IPv6 addresses in brackets, IPv4 addresses as
// dotted decimal. On failure `out` may hold part of the host.
HostResult parse_host(std::string_view input, HostKind kind, std::string& out);

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view domain);

// A cheap first look for ends_in_a_number: a lower-case domain whose last label (one trailing
// "." aside) ends in anything but a hex digit or "x" cannot end in a number.
inline bool may_end_in_a_number(std::string_view lowered) {
  if (!lowered.empty() && lowered.back() == '.') lowered.remove_suffix(1);
  if (lowered.empty()) return false;
  const char last = lowered.back();
  return (last >= '0' && last <= '9') || (last >= 'a' && last <= 'f') || last == 'x';
}

// Parses an IPv4 address (decimal, octal, hexadecimal, shortened forms); appends dotted decimal.
HostResult parse_ipv4(std::string_view input, std::string& out);

// Parses the inside of "[...]"; appends the compressed serialization with its brackets.
HostResult parse_ipv6(std::string_view input, std::string& out);

}  // namespace base::url_host
