// URL Pattern constructor strings: splitting "https://host/path?query#hash" pattern text into components.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/url_pattern_init.h"

namespace base::url_pattern {

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
// The components come back as pattern text, not yet compiled; a component
// the string does not reach is absent. When a hostname is given and no port,
// the port is the empty string (the default port only).
std::expected<UrlPatternInit, std::string> parse_constructor_string(std::string_view input);

}  // namespace base::url_pattern
