// JSON from outside with a bound on how deeply it nests. nlohmann's parser
// itself is iterative, but copying, comparing, dumping or walking a value
// recurses once per level: a text nested a million levels deep (two bytes a
// level) overflows any thread's stack there. Readers of outside JSON parse
// through this and refuse what nests deeper than they can handle.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

// The deepest nesting of arrays and objects a reader of outside JSON
// accepts, the outermost one counted: the limit common JSON readers use, and
// far deeper than any document the program reads.
inline constexpr std::size_t kMaxJsonNesting = 128;

struct DepthBoundedJson {
  // The parsed value; discarded (is_discarded()) when the text is not JSON.
  // Arrays and objects deeper than the bound are left out of it.
  nlohmann::json value;
  // True when the text holds an array or object deeper than the bound; the
  // value is then incomplete and must not be used as the text's content.
  bool too_deep = false;
};

// Parses `text` without ever building an array or object nested deeper than
// `max_depth` (the outermost container is at depth 1). Takes memory and time
// linear in the text, and a stack independent of it.
DepthBoundedJson parse_json_depth_bounded(std::string_view text, std::size_t max_depth);

}  // namespace base
