// JSON string literals for text placed inside scripts and JSON documents.
#pragma once

#include <string>
#include <string_view>

namespace base {

// A quotation mark, the text, a quotation mark. Inside, '"' and '\' are
// escaped with a backslash; U+0008, U+0009, U+000A, U+000C and U+000D become
// \b \t \n \f \r; the other bytes below 0x20 become \u00xx in lower-case hex.
// Everything else (the solidus, U+007F, non-ASCII bytes) is copied unchanged.
std::string json_quote(std::string_view text);

}  // namespace base
