// The Unicode character properties that domain to ASCII needs, from generated tables
// (tools/generate_unicode_tables.py writes unicode_tables.inc).
#pragma once

#include <cstdint>
#include <string_view>

namespace base::unicode {

// A code point's UTS #46 status for URL hosts: UseSTD3ASCIIRules off, nontransitional (so the
// deviation characters are valid).
enum class IdnaStatus : uint8_t { Valid, Mapped, Ignored, Disallowed };

struct IdnaMapping {
  IdnaStatus status;
  std::u32string_view mapping;  // what a mapped code point becomes
};

IdnaMapping idna_mapping(char32_t cp);

uint8_t combining_class(char32_t cp);
inline constexpr uint8_t kViramaCombiningClass = 9;

enum class BidiClass : uint8_t {
  L, R, AL, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON, LRE, LRO, RLE, RLO, PDF, LRI, RLI, FSI, PDI
};
BidiClass bidi_class(char32_t cp);

enum class JoiningType : uint8_t { U, L, R, D, C, T };
JoiningType joining_type(char32_t cp);

// General category M (Mn, Mc, Me).
bool is_mark(char32_t cp);

// The canonical decomposition of `cp` one level down: {first, second}, second 0 for a singleton,
// {0, 0} when `cp` has none. Hangul syllables are left to the caller.
struct CanonicalPair {
  char32_t first;
  char32_t second;
};
CanonicalPair canonical_decomposition(char32_t cp);

// The primary composite of `first` and `second`, or 0. Hangul syllables are left to the caller.
char32_t primary_composite(char32_t first, char32_t second);

}  // namespace base::unicode
