// Normalization Form C (UAX #15) over code points.
#pragma once

#include <string>
#include <string_view>

namespace base::unicode {

// Canonical decomposition, canonical ordering, then canonical composition.
std::u32string to_nfc(std::u32string_view text);

// Whether every code point is below U+0300. Such text is in NFC as it stands: there every code
// point is a starter that no composition makes or takes apart (the first combining marks and
// composition exclusions are at and after U+0300).
bool is_below_first_mark(std::u32string_view text);

}  // namespace base::unicode
