// Look-ups in the generated Unicode tables: binary searches over sorted runs and pairs.
#include "base/unicode_properties.h"

#include <algorithm>
#include <iterator>

namespace base::unicode {
namespace {

struct IdnaEntry {
  char32_t first;
  uint32_t data;
};
struct PropertyRun {
  char32_t first;
  uint8_t value;
};
struct Decomposition {
  char32_t cp;
  char32_t first;
  char32_t second;
};
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

#include "base/unicode_tables.inc"

// The last entry whose `first` is at most `cp`; every table starts at U+0000.
template <typename Entry, std::size_t N>
const Entry& run_of(const Entry (&table)[N], char32_t cp) {
  const Entry* it = std::upper_bound(std::begin(table), std::end(table), cp,
                                     [](char32_t value, const Entry& e) { return value < e.first; });
  return *(it - 1);
}

}  // namespace

IdnaMapping idna_mapping(char32_t cp) {
  if (cp > 0x10FFFF) return {IdnaStatus::Disallowed, {}};
  const uint32_t data = run_of(kIdnaEntries, cp).data;
  const auto status = static_cast<IdnaStatus>(data & 3);
  if (status != IdnaStatus::Mapped) return {status, {}};
  return {status, std::u32string_view(kIdnaMappingPool + (data >> 8), (data >> 2) & 31)};
}

uint8_t combining_class(char32_t cp) { return cp > 0x10FFFF ? 0 : run_of(kCombiningClassRuns, cp).value; }

BidiClass bidi_class(char32_t cp) {
  return cp > 0x10FFFF ? BidiClass::L : static_cast<BidiClass>(run_of(kBidiClassRuns, cp).value);
}

JoiningType joining_type(char32_t cp) {
  return cp > 0x10FFFF ? JoiningType::U : static_cast<JoiningType>(run_of(kJoiningTypeRuns, cp).value);
}

bool is_mark(char32_t cp) { return cp <= 0x10FFFF && run_of(kMarkRuns, cp).value != 0; }

CanonicalPair canonical_decomposition(char32_t cp) {
  const auto* it = std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), cp,
                                    [](const Decomposition& d, char32_t value) { return d.cp < value; });
  if (it == std::end(kDecompositions) || it->cp != cp) return {0, 0};
  return {it->first, it->second};
}

char32_t primary_composite(char32_t first, char32_t second) {
  const auto* it = std::lower_bound(std::begin(kCompositions), std::end(kCompositions), std::pair{first, second},
                                    [](const Composition& c, const std::pair<char32_t, char32_t>& key) {
                                      return std::pair{c.first, c.second} < key;
                                    });
  if (it == std::end(kCompositions) || it->first != first || it->second != second) return 0;
  return it->composite;
}

}  // namespace base::unicode
