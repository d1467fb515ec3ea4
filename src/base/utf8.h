// UTF-8 validity and decoding with replacement, for bytes that come from
// outside the program.
#pragma once

#include <string>
#include <string_view>

namespace base {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes decoded as UTF-8 and written back, each maximal invalid
// subsequence replaced by U+FFFD (the Encoding Standard's UTF-8 decode).
std::string utf8_lossy(std::string_view bytes);

}  // namespace base
