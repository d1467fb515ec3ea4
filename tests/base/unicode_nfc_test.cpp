// NFC: decomposition, canonical ordering, composition and its exclusions.
#include "base/unicode_nfc.h"

#include <gtest/gtest.h>

#include <chrono>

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

TEST(Nfc, LongRunsOfMarksTakeNoQuadraticTime) {
  std::u32string text = U"a";
  for (int i = 0; i < 100000; ++i) text += U"\u0301\u0316";  // classes 230 and 220, to be reordered
  const auto start = std::chrono::steady_clock::now();
  const std::u32string nfc = base::unicode::to_nfc(text);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The first acute, unblocked by the marks of lower class, composes with the "a".
  ASSERT_EQ(nfc.size(), text.size() - 1);
  EXPECT_EQ(nfc[0], U'\u00E1');
  EXPECT_EQ(nfc[1], U'\u0316');
  EXPECT_EQ(nfc[100000], U'\u0316');
  EXPECT_EQ(nfc[100001], U'\u0301');
  EXPECT_EQ(nfc.back(), U'\u0301');
}

}  // namespace
