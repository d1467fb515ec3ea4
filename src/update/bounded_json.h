// Reads a JSON document from outside with bounds that keep it harmless:
// nesting is limited, and members repeated in an object are reported rather
// than silently replaced. Unlike base::parse_json_depth_bounded, which
// leaves out what nests too deep and keeps the rest, a text nested too deep
// is refused as a whole here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_nesting.h"

namespace update {

// The deepest nesting accepted (an update manifest nests three levels).
using base::kMaxJsonNesting;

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
