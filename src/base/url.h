// URL records as the WHATWG URL Standard defines them: parsing, serialization and the URL API.
//
// https://url.spec.whatwg.org/
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21);
// none for "file" and every other scheme.
std::optional<uint16_t> default_port(std::string_view scheme);

// Whether `scheme` is one of the special schemes: ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);

namespace form_urlencoded {
class QueryAppender;
}

class Url {
 public:
  // The states of the basic URL parser, named as in the standard. A state override starts the
  // parser in one of them on an existing record (the URL API setters do so).
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  // A new URL record: empty scheme, no host, empty path list, no query, no fragment. (Written
  // out, not defaulted, so that a value-initialized record, as std::expected makes one, is not
  // first zero-filled.)
  Url() noexcept {}

  // The API URL parser: the basic URL parser on `input` against `base`. A failure gives one of
  // the parser's messages, e.g. "relative URL without a base", "empty host",
  // "invalid port number".
  static std::expected<Url, std::string> parse(std::string_view input, const Url* base = nullptr);
  // Whether parse() would succeed, without making its result or message.
  static bool can_parse(std::string_view input, const Url* base = nullptr);

  // The basic URL parser with a state override, run on this record. A failure leaves the record
  // as the parser left it (the setters below never leave a half-changed record).
  std::expected<void, std::string> parse_with_override(std::string_view input, State state_override);

  // --- The URL API's attributes -----------------------------------------------------------
  std::string href() const;
  // The ASCII serialization of the origin: "null" for an opaque origin.
  std::string origin() const;
  std::string protocol() const;  // scheme followed by ":"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;  // hostname, and ":" port when there is a port
  const std::string& hostname() const { return host_; }
  std::string port() const;  // "" when there is no port
  std::string pathname() const;
  std::string search() const;  // "" for no or empty query, else "?" query
  std::string hash() const;    // "" for no or empty fragment, else "#" fragment

  // --- Raw record access -------------------------------------------------------------------
  const std::string& scheme() const { return scheme_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool has_host() const { return has_host_; }
  const std::string& host_serialized() const { return host_; }
  std::optional<uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const { return special_; }
  // The serialized path: "/a/b" for a path list, the text itself for an opaque path.
  const std::string& path_serialized() const { return path_; }

  // Sets the scheme as it stands, without the protocol setter's checks (for a new record).
  void assign_scheme(std::string_view scheme);
  // Makes the path opaque with the given, already encoded, text (for a new record).
  void assign_opaque_path(std::string_view path);

  // --- The URL API's setters ---------------------------------------------------------------
  // set_href fails as parse() does and then leaves the record unchanged. The others fail when
  // their state-override parse fails; as in the standard, what that parse set before failing
  // stays (a host set before a bad port). A value the standard ignores (e.g. a port for a URL
  // without a host) is success with no change, except set_host/set_hostname on a URL with an
  // opaque path, which report "a cannot-be-a-base URL doesn’t have a host to set".
  std::expected<void, std::string> set_href(std::string_view value);
  std::expected<void, std::string> set_protocol(std::string_view value);
  std::expected<void, std::string> set_username(std::string_view value);
  std::expected<void, std::string> set_password(std::string_view value);
  std::expected<void, std::string> set_host(std::string_view value);
  std::expected<void, std::string> set_hostname(std::string_view value);
  std::expected<void, std::string> set_port(std::string_view value);
  std::expected<void, std::string> set_pathname(std::string_view value);
  std::expected<void, std::string> set_search(std::string_view value);
  std::expected<void, std::string> set_hash(std::string_view value);

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class UrlParser;
  friend class form_urlencoded::QueryAppender;

  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }
  bool cannot_have_username_password_port() const;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;  // serialized host; meaningful only when has_host_
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::optional<uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

}  // namespace base
