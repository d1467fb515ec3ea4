// Domain to ASCII beyond the web-platform-tests data: the bidi rule, the joiner rules, labels
// given in Punycode, normalization, and the mapping table's 15.1 changes.
#include "base/idna.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/punycode.h"
#include "base/unicode_properties.h"

namespace {

std::optional<std::string> to_ascii(const std::string& domain) {
  auto result = base::domain_to_ascii(domain);
  if (!result) return std::nullopt;
  return *result;
}

struct Case {
  const char* input;
  std::optional<std::string> output;  // nothing: the domain is refused
};

TEST(DomainToAscii, AppliesTheBidiRuleToEveryLabelOfABidiDomain) {
  const Case cases[] = {
      {"a.\u05D0", "a.xn--4db"},
      {"\u0627\u0661", "xn--mgb0j"},   // Arabic letter and Arabic-Indic digit
      {"1a.\u05D0", std::nullopt},     // a label of a bidi domain starting with a digit
      {"\u05D0.1a", std::nullopt},
      {"1a.\u00E9", "1a.xn--9ca"},     // no right-to-left label: no bidi rule
      {"\u05D0a", std::nullopt},       // a left-to-right letter in a right-to-left label
      {"a\u05D0", std::nullopt},       // and the other way round
      {"\u05D01\u0661", std::nullopt}, // European and Arabic digits together
      {"\u05D0-", std::nullopt},       // ending in a separator
  };
  for (const auto& c : cases) EXPECT_EQ(to_ascii(c.input), c.output) << c.input;
}

TEST(DomainToAscii, AllowsJoinersOnlyWhereTheirContextRulesSay) {
  const Case cases[] = {
      {"\u0915\u094D\u200D", "xn--11b6iy14e"},  // ZWJ after a virama
      {"\u0628\u200C\u0628", "xn--ngba799q"},   // ZWNJ between dual-joining letters
      {"a\u200Db", std::nullopt},
      {"a\u200Cb", std::nullopt},
      {"\u200C\u0628", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(to_ascii(c.input), c.output) << c.input;
}

TEST(DomainToAscii, ValidatesLabelsGivenInPunycode) {
  // Punycode labels of a domain that is not all ASCII are decoded and checked like the others.
  const std::string combining = "xn--" + *base::punycode::encode(U"a\u0308");  // not NFC
  const std::string upper = "xn--" + *base::punycode::encode(U"\u00C4");       // mapped, not valid
  const std::string nested = "xn--" + *base::punycode::encode(U"xn--\u00E9");  // decodes to an ACE prefix
  const Case cases[] = {
      {"xn--4ca.\u00E9", "xn--4ca.xn--9ca"},
      {"XN--4CA.\u00E9", "xn--4ca.xn--9ca"},
      {"xn--abc-.\u00E9", std::nullopt},  // decodes to ASCII only
      {"xn--.\u00E9", std::nullopt},      // decodes to nothing
      {"xn--99999999999999.\u00E9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(to_ascii(c.input), c.output) << c.input;
  for (const std::string& label : {combining, upper, nested}) EXPECT_EQ(to_ascii(label + ".\u00E9"), std::nullopt) << label;
}

TEST(DomainToAscii, MapsAndNormalizesBeforeEncoding) {
  const Case cases[] = {
      {"a\u0308.com", "xn--4ca.com"},             // composed to U+00E4
      {"\u1100\u1161", "xn--o39a"},                // conjoining jamo composed to U+AC00
      {"a\u3002b\uFF0E\u00E9", "a.b.xn--9ca"},     // the full stops that map to "."
      {"\uFF41\uFF22\u00AD\u00E9", "xn--ab-cja"},  // fullwidth forms, a soft hyphen ignored
      {"a\uFFFDb", std::nullopt},                  // disallowed
      {"\xFF\xC3\xA9", std::nullopt},              // not UTF-8
      {"\u00E9..", "xn--9ca.."},                   // empty labels stay
  };
  for (const auto& c : cases) EXPECT_EQ(to_ascii(c.input), c.output) << c.input;
  // No DNS length limit.
  std::string long_label;
  for (int i = 0; i < 500; ++i) long_label += "\u00E9";
  EXPECT_TRUE(to_ascii(long_label + ".com").has_value());
}

TEST(DomainToAscii, FollowsTheNewerMappingTable) {
  // Characters whose status changed after Unicode 15.0's table, beside the ones the
  // web-platform-tests data has: each maps as its lower-case pair, or is ignored.
  const std::pair<const char*, const char*> same[] = {
      {"\u2132.com", "\u214E.com"}, {"\u10A0.com", "\u2D00.com"}, {"\U0002F874.com", "\u5F53.com"},
      {"a\u206Ab\u00E9", "ab\u00E9"}, {"a\u180Eb\u00E9", "ab\u00E9"},  {"\u1E9E", "\u00DF"},
  };
  for (const auto& [input, equivalent] : same) {
    ASSERT_TRUE(to_ascii(input).has_value()) << input;
    EXPECT_EQ(to_ascii(input), to_ascii(equivalent)) << input;
  }
}

TEST(DomainToAscii, MapsAsciiInUnicodeDomainsAsTheTableDoes) {
  // Mapping takes ASCII without a table look-up: upper-case letters to lower case, every other
  // ASCII code point as it is. The table must agree.
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    const auto mapping = base::unicode::idna_mapping(cp);
    if (cp >= 'A' && cp <= 'Z') {
      EXPECT_EQ(mapping.status, base::unicode::IdnaStatus::Mapped) << static_cast<int>(cp);
      EXPECT_EQ(mapping.mapping, std::u32string(1, cp + ('a' - 'A'))) << static_cast<int>(cp);
    } else {
      EXPECT_EQ(mapping.status, base::unicode::IdnaStatus::Valid) << static_cast<int>(cp);
    }
    // And no ASCII code point makes a domain a bidi domain.
    const auto bidi = base::unicode::bidi_class(cp);
    EXPECT_TRUE(bidi != base::unicode::BidiClass::R && bidi != base::unicode::BidiClass::AL &&
                bidi != base::unicode::BidiClass::AN)
        << static_cast<int>(cp);
  }
  EXPECT_EQ(to_ascii("AbC-9_~\u00E9.COM"), "xn--" + *base::punycode::encode(U"abc-9_~\u00E9") + ".com");
}

TEST(Punycode, EncodesAndDecodesTheRfcSamples) {
  const std::pair<std::u32string, std::string> samples[] = {
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"b\u00FCcher", "bcher-kva"},
  };
  for (const auto& [text, encoded] : samples) {
    EXPECT_EQ(base::punycode::encode(text), encoded);
    EXPECT_EQ(base::punycode::decode(encoded), text) << encoded;
  }
}

TEST(Punycode, LongLabelsTakeNoQuadraticTime) {
  // Scanning the label once per distinct code point, or inserting each decoded code point into
  // the string, takes minutes at this size; a host from a page must not stall the parser.
  std::u32string label;
  for (char32_t cp = 0x4E00; label.size() < 150000; ++cp) {
    label.push_back(cp);
    if (label.size() % 3 == 0) label.push_back(U'a' + static_cast<char32_t>(cp % 26));
  }
  const auto start = std::chrono::steady_clock::now();
  const auto encoded = base::punycode::encode(label);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(base::punycode::decode(*encoded), label);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Punycode, RefusesMalformedInput) {
  // A truncated digit sequence, an overflow, a character that is no digit, a non-basic code point.
  for (const char* bad : {"9", "99999999999999", "ab!", "\xC3\xA9-x"})
    EXPECT_EQ(base::punycode::decode(bad), std::nullopt) << bad;
}

}  // namespace
