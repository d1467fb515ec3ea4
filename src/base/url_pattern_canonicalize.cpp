// URL Pattern encoding callbacks (https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks).
//
// Each callback runs the URL parser on a dummy URL record, mostly with a state
// override, and reads the component back, so that patterns are written in the
// same canonical form as the URLs they are matched against.
#include "base/url_pattern_canonicalize.h"

#include "base/url.h"
#include "base/url_text.h"

namespace base::url_pattern {
namespace {

std::string failure(std::string_view component, std::string_view value, std::string_view why) {
  return "invalid " + std::string(component) + " `" + std::string(value) + "` in URL pattern: " + std::string(why);
}

// A record that can hold credentials, a query and a fragment. Its scheme is
// not special, like the new record the standard starts from.
Url dummy_url(std::string_view text) {
  auto url = Url::parse(text);
  return url ? std::move(*url) : Url();
}

}  // namespace

std::expected<std::string, std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The protocol parses a whole dummy URL rather than using a state override,
  // which would apply the protocol setter's special/non-special restrictions.
  auto url = Url::parse(std::string(value) + "://dummy.test");
  if (!url) return std::unexpected(failure("protocol", value, url.error()));
  return url->scheme();
}

std::expected<std::string, std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("dummy://dummy.test");
  if (auto r = url.set_username(value); !r) return std::unexpected(failure("username", value, r.error()));
  return url.username();
}

std::expected<std::string, std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("dummy://dummy.test");
  if (auto r = url.set_password(value); !r) return std::unexpected(failure("password", value, r.error()));
  return url.password();
}

std::expected<std::string, std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  // Hostname patterns are canonicalized as hosts of a special URL: domain to
  // ASCII, lower case, "\" ending the host, and the forbidden domain code
  // points refused.
  Url url = dummy_url("https://dummy.test");
  if (auto r = url.parse_with_override(value, Url::State::Hostname); !r) {
    return std::unexpected(failure("hostname", value, r.error()));
  }
  return url.hostname();
}

std::expected<std::string, std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return std::unexpected(failure("hostname", value, "invalid character in an IPv6 address"));
    }
    result.push_back(url_text::ascii_lower(c));
  }
  return result;
}

std::expected<std::string, std::string> canonicalize_port(std::string_view value,
                                                          std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  Url url;
  // The scheme lets the parser drop that scheme's default port.
  if (protocol) url.assign_scheme(*protocol);
  if (auto r = url.parse_with_override(value, Url::State::Port); !r) {
    return std::unexpected(failure("port", value, r.error()));
  }
  const auto port = url.port_number();
  return port ? std::to_string(*port) : std::string();
}

std::expected<std::string, std::string> canonicalize_port_without_protocol(std::string_view value) {
  return canonicalize_port(value, std::nullopt);
}

std::expected<std::string, std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The parser puts a "/" before a path; pattern pieces need not start with
  // one, so a "/-" of our own goes before them and is taken off afterwards
  // (the "-" keeps a leading "." from reading as a "/." segment).
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  Url url;
  if (auto r = url.parse_with_override(modified, Url::State::PathStart); !r) {
    return std::unexpected(failure("pathname", value, r.error()));
  }
  std::string result = url.path_serialized();
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

std::expected<std::string, std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  url.assign_opaque_path("");
  if (auto r = url.parse_with_override(value, Url::State::OpaquePath); !r) {
    return std::unexpected(failure("pathname", value, r.error()));
  }
  return url.path_serialized();
}

std::expected<std::string, std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("dummy://dummy.test/?");
  if (auto r = url.parse_with_override(value, Url::State::Query); !r) {
    return std::unexpected(failure("search", value, r.error()));
  }
  return url.query().value_or(std::string());
}

std::expected<std::string, std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("dummy://dummy.test/#");
  if (auto r = url.parse_with_override(value, Url::State::Fragment); !r) {
    return std::unexpected(failure("hash", value, r.error()));
  }
  return url.fragment().value_or(std::string());
}

}  // namespace base::url_pattern
