// Punycode (RFC 3492), the encoding of IDNA labels after their "xn--" prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base::punycode {

// Encodes `label`; nothing when the result would overflow Punycode's arithmetic.
std::optional<std::string> encode(std::u32string_view label);

// Decodes an ASCII label (without its prefix); nothing for a malformed or overflowing one, or one
// that decodes to a value beyond U+10FFFF.
std::optional<std::u32string> decode(std::string_view ascii);

}  // namespace base::punycode
