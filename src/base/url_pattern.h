// URL patterns (the URL Pattern Standard): compile a pattern once, then test or match URLs against it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/url_pattern_component.h"
#include "base/url_pattern_init.h"

namespace base {

class Url;

namespace url_pattern {
// The eight component texts of one input, in component order.
struct ComponentInputs {
  std::string_view protocol, username, password, hostname, port, pathname, search, hash;
};
}  // namespace url_pattern

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternoptions
struct UrlPatternOptions {
  // Case-insensitive matching of the pathname, search and hash.
  bool ignore_case = false;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct UrlPatternComponentResult {
  std::string input;
  // Group name and value, in the order of the pattern's groups; an absent
  // value is a group that took no part in the match.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// What a match was asked about: a URL text (and its base URL text) or an
// init dictionary.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

// https://urlpattern.spec.whatwg.org/#url-pattern
//
// Every component is compiled when the pattern is made; testing and matching
// compile nothing. A pattern is cheap to copy: copies share the compiled
// regular expressions.
class UrlPattern {
 public:
  // The constructor-string form, e.g. "https://example.com/*". Without a base
  // URL the string must name a protocol.
  static std::expected<UrlPattern, std::string> parse(std::string_view constructor_string,
                                                      std::optional<std::string_view> base_url = std::nullopt,
                                                      UrlPatternOptions options = {});
  // The init-dictionary form; a component the dictionary does not give (and
  // does not inherit from its base URL) matches anything.
  static std::expected<UrlPattern, std::string> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  // A URL text that does not parse (against `base`, when given) never matches.
  bool test(std::string_view url, std::optional<std::string_view> base = std::nullopt) const;
  bool test(const Url& url) const;
  // A dictionary whose components cannot be canonicalized never matches.
  bool test(const UrlPatternInit& input) const;

  std::optional<UrlPatternResult> exec(std::string_view url, std::optional<std::string_view> base = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalized pattern string of each component.
  const std::string& protocol() const { return protocol_.pattern_string(); }
  const std::string& username() const { return username_.pattern_string(); }
  const std::string& password() const { return password_.pattern_string(); }
  const std::string& hostname() const { return hostname_.pattern_string(); }
  const std::string& port() const { return port_.pattern_string(); }
  const std::string& pathname() const { return pathname_.pattern_string(); }
  const std::string& search() const { return search_.pattern_string(); }
  const std::string& hash() const { return hash_.pattern_string(); }

  // Whether any component uses a custom regular expression group.
  bool has_regexp_groups() const;

 private:
  using ComponentInputs = url_pattern::ComponentInputs;

  bool test_components(const ComponentInputs& in) const;
  std::optional<UrlPatternResult> exec_components(const ComponentInputs& in, std::vector<UrlPatternInput> inputs) const;

  url_pattern::Component protocol_;
  url_pattern::Component username_;
  url_pattern::Component password_;
  url_pattern::Component hostname_;
  url_pattern::Component port_;
  url_pattern::Component pathname_;
  url_pattern::Component search_;
  url_pattern::Component hash_;
};

}  // namespace base
