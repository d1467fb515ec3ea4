// Normalization Form C (UAX #15) over code points.
#pragma once

#include <string>
#include <string_view>

namespace base::unicode {

// Canonical decomposition, canonical ordering, then canonical composition.
std::u32string to_nfc(std::u32string_view text);

}  // namespace base::unicode
