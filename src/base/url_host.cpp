// The URL Standard's host parser: IPv6 in brackets, opaque hosts, domains and IPv4 addresses.
#include "base/url_host.h"

#include <array>
#include <cstdint>

#include "base/idna.h"
#include "base/percent_encoding.h"
#include "base/url_errors.h"
#include "base/url_text.h"

namespace base::url_host {
namespace {

// Byte classes for the host checks, one bit each.
enum : uint8_t {
  kForbiddenHost = 1,    // https://url.spec.whatwg.org/#forbidden-host-code-point
  kForbiddenDomain = 2,  // https://url.spec.whatwg.org/#forbidden-domain-code-point
  kNeedsDecoding = 4,    // "%" or a non-ASCII byte: the domain takes the full domain-to-ASCII path
};

constexpr std::array<uint8_t, 256> build_host_classes() {
  std::array<uint8_t, 256> table{};
  table[0] |= kForbiddenHost | kForbiddenDomain;
  for (char c : std::string_view("\t\n\r #/:<>?@[\\]^|"))
    table[static_cast<unsigned char>(c)] |= kForbiddenHost | kForbiddenDomain;
  for (unsigned c = 0; c <= 0x1F; ++c) table[c] |= kForbiddenDomain;
  table['%'] |= kForbiddenDomain | kNeedsDecoding;
  table[0x7F] |= kForbiddenDomain;
  for (unsigned c = 0x80; c < 256; ++c) table[c] |= kNeedsDecoding;
  return table;
}

constexpr std::array<uint8_t, 256> kHostClasses = build_host_classes();

uint8_t host_class(char c) { return kHostClasses[static_cast<unsigned char>(c)]; }

// https://url.spec.whatwg.org/#concept-opaque-host-parser
HostResult parse_opaque_host(std::string_view input, std::string& out) {
  // 1. No forbidden host code point.
  for (char c : input)
    if (host_class(c) & kForbiddenHost) return std::unexpected(url_error::kInvalidDomainCharacter);
  // 3. UTF-8 percent-encode with the C0 control percent-encode set.
  utf8_percent_encode_append(out, input, PercentEncodeSet::C0Control);
  return {};
}

// The domain steps after domain to ASCII: no forbidden domain code point, IPv4 when the domain
// ends in a number, else the domain itself.
HostResult finish_domain(std::string_view ascii_domain, std::string& out) {
  if (ascii_domain.empty()) return std::unexpected(url_error::kEmptyHost);
  for (char c : ascii_domain)
    if (host_class(c) & kForbiddenDomain) return std::unexpected(url_error::kInvalidDomainCharacter);
  if (ends_in_a_number(ascii_domain)) return parse_ipv4(ascii_domain, out);
  out.append(ascii_domain);
  return {};
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
HostResult parse_host(std::string_view input, HostKind kind, std::string& out) {
  // 1. "[" starts an IPv6 address, which "]" must close.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::unexpected(url_error::kInvalidIpv6);
    return parse_ipv6(input.substr(1, input.size() - 2), out);
  }
  // 2. Hosts of non-special URLs are opaque.
  if (kind == HostKind::Opaque) return parse_opaque_host(input, out);
  if (input.empty()) return std::unexpected(url_error::kEmptyHost);

  // Fast path: ASCII with no percent sign only needs lower-casing, written straight to `out`.
  const size_t start = out.size();
  uint8_t seen = 0;
  const size_t end = start + input.size();
  out.resize_and_overwrite(end, [&](char* data, size_t) {
    char* lowered = data + start;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    // Kept in a local: the char stores below could alias a variable captured by reference.
    uint8_t classes = 0;
    for (size_t i = 0; i < input.size(); ++i) {
      classes |= kHostClasses[bytes[i]];
      lowered[i] = url_text::kAsciiLower[bytes[i]];
    }
    seen = classes;
    return end;
  });
  const char* lowered = out.data() + start;
  if ((seen & kNeedsDecoding) == 0) {
    if (seen & kForbiddenDomain) {
      out.resize(start);
      return std::unexpected(url_error::kInvalidDomainCharacter);
    }
    const std::string_view domain(lowered, input.size());
    if (may_end_in_a_number(domain) && ends_in_a_number(domain)) {
      out.resize(start);
      return parse_ipv4(input, out);
    }
    return {};
  }
  out.resize(start);

  // 4. Percent-decode; 5. domain to ASCII.
  const std::string domain = percent_decode(input);
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::unexpected(url_error::kIdnaError);
  return finish_domain(*ascii_domain, out);
}

}  // namespace base::url_host
