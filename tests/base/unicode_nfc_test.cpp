// NFC: decomposition, canonical ordering, composition and its exclusions.
#include "base/unicode_nfc.h"

#include <gtest/gtest.h>

namespace {

TEST(Nfc, NormalizesAsUax15Says) {
  const std::pair<std::u32string, std::u32string> cases[] = {
      {U"e\u0301", U"\u00E9"},
      {U"\u1E0B\u0323", U"\u1E0D\u0307"},   // marks reordered, then the lower one composed
      {U"q\u0307\u0323", U"q\u0323\u0307"}, // reordered, nothing to compose
      {U"\u212B", U"\u00C5"},               // a singleton decomposition
      {U"\u0344", U"\u0308\u0301"},         // excluded from composition
      {U"\u0958", U"\u0915\u093C"},         // a composition exclusion
      {U"\u1100\u1161\u11A8", U"\uAC01"},   // conjoining jamo
      {U"\uAC00\u11A8", U"\uAC01"},         // an LV syllable and a trailing jamo
      {U"a\u0308\u0308", U"\u00E4\u0308"},  // the second mark is blocked
      {U"\u0308a", U"\u0308a"},             // nothing before the mark to compose with
      {U"\U0001D15E", U"\U0001D157\U0001D165"},
  };
  for (const auto& [input, nfc] : cases) EXPECT_EQ(base::unicode::to_nfc(input), nfc);
}

}  // namespace
