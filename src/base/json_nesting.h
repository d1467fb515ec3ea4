// JSON from outside with a bound on how deeply it nests. nlohmann's parser
// itself is iterative, but copying, comparing, dumping or walking a value
// recurses once per level: a text nested a million levels deep (two bytes a
// level) overflows any thread's stack there. Readers of outside JSON parse
// through this and refuse what nests deeper than they can handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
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

// Told of each member whose key appears a second (or later) time in one
// object: `object` is the path of keys (array indices as decimal text) from
// the document's root to that object. The views last only for the call; the
// value read last is kept in the document.
using RepeatedMemberSink = std::function<void(std::span<const std::string_view> object, std::string_view key)>;

// Reads a JSON document from outside with bounds that keep it harmless:
// nesting is limited to kMaxJsonNesting, and members repeated in an object
// are reported rather than silently replaced. Unlike
// parse_json_depth_bounded, which leaves out what nests too deep and keeps
// the rest, a text nested too deep is refused as a whole here. Exactly one
// JSON value, whitespace aside; the error is why the text is not one, or that
// it nests deeper than kMaxJsonNesting.
std::expected<nlohmann::json, std::string> read_bounded_json(std::span<const std::uint8_t> text,
                                                             const RepeatedMemberSink& on_repeated = {});

}  // namespace base
