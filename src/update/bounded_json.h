// Reads a JSON document from outside with bounds that keep it harmless:
// nesting is limited, and members repeated in an object are reported rather
// than silently replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace update {

// The deepest nesting of arrays and objects accepted, the outermost one
// counted. Copying, printing or comparing a value recurses once per level,
// so a document nested without limit could exhaust a thread's stack; 128 is
// the limit common JSON readers use, and far deeper than any document the
// program reads (an update manifest nests three levels).
inline constexpr std::size_t kMaxJsonNesting = 128;

// Told of each member whose key appears a second (or later) time in one
// object: `object` is the path of keys (array indices as decimal text) from
// the document's root to that object. The views last only for the call; the
// value read last is kept in the document.
using RepeatedMemberSink = std::function<void(std::span<const std::string_view> object, std::string_view key)>;

// Exactly one JSON value, whitespace aside; the error is why the text is not
// one, or that it nests deeper than kMaxJsonNesting.
std::expected<nlohmann::json, std::string> read_bounded_json(std::span<const std::uint8_t> text,
                                                             const RepeatedMemberSink& on_repeated = {});

}  // namespace update
