// NFC as UAX #15 defines it: full canonical decomposition (Hangul syllables algorithmically),
// the canonical ordering of combining marks, then composition of unblocked pairs.
#include "base/unicode_nfc.h"

#include <algorithm>
#include <cstddef>

#include "base/unicode_properties.h"

namespace base::unicode {
namespace {

// Hangul syllable arithmetic (The Unicode Standard, section 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

void decompose(char32_t cp, std::u32string& out) {
  if (cp >= kSBase && cp < kSBase + kSCount) {
    const char32_t index = cp - kSBase;
    out.push_back(kLBase + index / kNCount);
    out.push_back(kVBase + (index % kNCount) / kTCount);
    if (index % kTCount != 0) out.push_back(kTBase + index % kTCount);
    return;
  }
  const CanonicalPair pair = canonical_decomposition(cp);
  if (pair.first == 0) {
    out.push_back(cp);
    return;
  }
  decompose(pair.first, out);
  if (pair.second != 0) decompose(pair.second, out);
}

char32_t compose(char32_t first, char32_t second) {
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount)
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
      second < kTBase + kTCount)
    return first + (second - kTBase);
  return primary_composite(first, second);
}

// Stable sort of each run of non-starters by combining class.
void order_marks(std::u32string& text) {
  for (std::size_t i = 0; i < text.size();) {
    if (combining_class(text[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && combining_class(text[end]) != 0) ++end;
    if (end - i > 1) {
      std::stable_sort(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    }
    i = end;
  }
}

}  // namespace

bool is_below_first_mark(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t cp) { return cp < 0x300; });
}

std::u32string to_nfc(std::u32string_view text) {
  if (is_below_first_mark(text)) return std::u32string(text);
  std::u32string decomposed;
  decomposed.reserve(text.size());
  for (char32_t cp : text) decompose(cp, decomposed);
  order_marks(decomposed);

  std::u32string out;
  out.reserve(decomposed.size());
  std::size_t starter = std::u32string::npos;
  uint8_t last_cc = 0;
  for (char32_t cp : decomposed) {
    const uint8_t cc = combining_class(cp);
    if (starter != std::u32string::npos) {
      // Unblocked: right after the starter, or after marks of a lower class.
      const bool adjacent = starter + 1 == out.size();
      if (adjacent || (last_cc != 0 && last_cc < cc)) {
        if (const char32_t composite = compose(out[starter], cp); composite != 0) {
          out[starter] = composite;
          continue;
        }
      }
    }
    if (cc == 0) starter = out.size();
    last_cc = cc;
    out.push_back(cp);
  }
  return out;
}

}  // namespace base::unicode
