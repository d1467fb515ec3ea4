// URL Pattern init dictionaries: the per-component form of a pattern or of a URL to match, and its processing.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace base {

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
// An absent member is a component the dictionary does not give.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

namespace url_pattern {

// Whether the dictionary describes a pattern (its texts stay pattern syntax)
// or a URL (its texts are canonicalized as URL components).
enum class InitType { Pattern, Url };

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
// `defaults` gives the starting value of each component (the standard's
// protocol ... hash arguments); its base_url is not used.
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        const UrlPatternInit& defaults);

}  // namespace url_pattern
}  // namespace base
