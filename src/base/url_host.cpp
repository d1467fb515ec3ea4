// The URL Standard's host parser: IPv6 in brackets, opaque hosts, domains and IPv4 addresses.
#include "base/url_host.h"

#include "base/idna.h"
#include "base/percent_encoding.h"
#include "base/url_errors.h"

namespace base::url_host {
namespace {

// https://url.spec.whatwg.org/#forbidden-host-code-point
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::expected<void, std::string> parse_opaque_host(std::string_view input, std::string& out) {
  // 1. No forbidden host code point.
  for (char c : input)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
      return std::unexpected(std::string(url_error::kInvalidDomainCharacter));
  // 3. UTF-8 percent-encode with the C0 control percent-encode set.
  utf8_percent_encode_append(out, input, PercentEncodeSet::C0Control);
  return {};
}

// The domain steps after domain to ASCII: no forbidden domain code point, IPv4 when the domain
// ends in a number, else the domain itself.
std::expected<void, std::string> finish_domain(std::string_view ascii_domain, std::string& out) {
  if (ascii_domain.empty()) return std::unexpected(std::string(url_error::kEmptyHost));
  for (char c : ascii_domain)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
      return std::unexpected(std::string(url_error::kInvalidDomainCharacter));
  if (ends_in_a_number(ascii_domain)) return parse_ipv4(ascii_domain, out);
  out.append(ascii_domain);
  return {};
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
std::expected<void, std::string> parse_host(std::string_view input, HostKind kind, std::string& out) {
  // 1. "[" starts an IPv6 address, which "]" must close.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return std::unexpected(std::string(url_error::kInvalidIpv6));
    return parse_ipv6(input.substr(1, input.size() - 2), out);
  }
  // 2. Hosts of non-special URLs are opaque.
  if (kind == HostKind::Opaque) return parse_opaque_host(input, out);

  // Fast path: ASCII with no percent sign only needs lower-casing.
  bool plain = true;
  for (char c : input) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || c == '%') {
      plain = false;
      break;
    }
  }
  if (plain) {
    if (input.empty()) return std::unexpected(std::string(url_error::kEmptyHost));
    const size_t start = out.size();
    for (char c : input) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
        out.resize(start);
        return std::unexpected(std::string(url_error::kInvalidDomainCharacter));
      }
      out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    }
    if (ends_in_a_number(std::string_view(out).substr(start))) {
      out.resize(start);
      return parse_ipv4(input, out);
    }
    return {};
  }

  // 4. Percent-decode; 5. domain to ASCII.
  const std::string domain = percent_decode(input);
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::unexpected(std::move(ascii_domain.error()));
  return finish_domain(*ascii_domain, out);
}

}  // namespace base::url_host
