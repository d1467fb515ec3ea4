// Unpaired UTF-16 surrogates in JSON text. A page's string may hold one (a
// message preview cut inside an emoji is enough), and JSON.stringify writes
// it as a \uD800-\uDFFF escape, which is no character and which the JSON
// reader refuses; browsers' UTF-8 encoding turns it into U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace skiff {

// `json` with each escaped surrogate that is not half of a pair replaced by
// the escape of U+FFFD; everything else as it is.
std::string replace_lone_surrogate_escapes(std::string_view json);

}  // namespace skiff
