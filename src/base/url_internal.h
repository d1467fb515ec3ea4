// The URL parser without its shortcut for plain URLs: the state machine alone, which tests and
// the fuzz target hold the shortcut to.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/url.h"

namespace base::url_internal {

std::expected<Url, std::string> parse_without_shortcut(std::string_view input, const Url* base = nullptr);

}  // namespace base::url_internal
