// Tests of base::SemVer: the Semantic Versioning 2.0.0 grammar, canonical text and both orderings.
#include "base/semver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

base::SemVer v(const char* text) {
  auto parsed = base::SemVer::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(base::SemVer());
}

TEST(SemVer, ParsesTheGrammarsParts) {
  const auto a = v("1.22.333-alpha.0.x-y+build.007.Z");
  EXPECT_EQ(a.major(), 1u);
  EXPECT_EQ(a.minor(), 22u);
  EXPECT_EQ(a.patch(), 333u);
  EXPECT_EQ(a.pre_release(), (std::vector<std::string>{"alpha", "0", "x-y"}));
  EXPECT_EQ(a.build(), (std::vector<std::string>{"build", "007", "Z"}));
  EXPECT_EQ(a.pre_release_text(), "alpha.0.x-y");
  EXPECT_EQ(a.build_text(), "build.007.Z");

  const auto b = v("18446744073709551615.0.0");
  EXPECT_EQ(b.major(), 18446744073709551615ull);
  EXPECT_TRUE(b.pre_release().empty());
  EXPECT_TRUE(b.build().empty());
}

TEST(SemVer, CanonicalTextRoundTrips) {
  for (const char* text : {"0.2.2", "1.0.0-rc.1", "1.0.0+x", "1.0.0-0.3.7+exp.sha.5114f85", "1.0.0--a-"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
}

TEST(SemVer, RefusesWhatTheGrammarDoesNot) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"1", "end of input after major"},
      {"1.2", "end of input after minor"},
      {"1.2.", "end of input while parsing patch"},
      {"v1.2.3", "unexpected character `v`"},
      {"V1.2.3", "unexpected character `V`"},
      {"01.2.3", "leading zero in major"},
      {"1.02.3", "leading zero in minor"},
      {"1.2.03", "leading zero in patch"},
      {"1.2.3-01", "leading zero in pre-release identifier `01`"},
      {"1.2.3-", "empty identifier in pre-release"},
      {"1.2.3-a..b", "empty identifier in pre-release"},
      {"1.2.3+", "empty identifier in build metadata"},
      {"1.2.3-a_b", "unexpected character `_` in pre-release"},
      {"1.2.3+a b", "unexpected character ` ` in build metadata"},
      {" 1.2.3", "unexpected character ` `"},
      {"1.2.3 ", "after patch"},
      {"1.2.3.4", "after patch"},
      {"18446744073709551616.0.0", "exceeds"},
  };
  for (const auto& c : cases) {
    auto parsed = base::SemVer::parse(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_NE(parsed.error().find(c.why), std::string::npos) << c.text << " gave: " << parsed.error();
    EXPECT_NE(parsed.error().find(std::string("`") + c.text + "`"), std::string::npos) << parsed.error();
  }
}

// Each list is in strictly increasing precedence (the example of section 11
// of Semantic Versioning 2.0.0, and the numeric/alphanumeric rules).
TEST(SemVer, PrecedenceFollowsSection11) {
  const std::vector<const char*> ascending = {
      "0.2.1",       "0.2.2-beta", "0.2.2",      "0.2.3",       "0.3.0",         "1.0.0-alpha",
      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",       "1.0.10",     "1.9.0",      "1.10.0",      "2.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_TRUE(base::compare_precedence(v(ascending[i]), v(ascending[j])) == (i <=> j))
          << ascending[i] << " vs " << ascending[j];
    }
  }
  // Numeric identifiers rank below alphanumeric ones, and compare as numbers.
  EXPECT_TRUE(base::compare_precedence(v("1.0.0-999"), v("1.0.0-a")) < 0);
  EXPECT_TRUE(base::compare_precedence(v("1.0.0-9"), v("1.0.0-10")) < 0);
  EXPECT_TRUE(base::compare_precedence(v("1.0.0-Z"), v("1.0.0-a")) < 0);  // ASCII order
}

TEST(SemVer, PrecedenceIgnoresBuildMetadataAndTheTieBreakDoesNot) {
  EXPECT_TRUE(base::compare_precedence(v("1.0.0+a"), v("1.0.0+b")) == 0);
  EXPECT_TRUE(base::compare_precedence(v("1.0.0+a"), v("1.0.0")) == 0);
  EXPECT_NE(v("1.0.0+a"), v("1.0.0"));

  // The tie-break orders by build metadata only when precedence is equal.
  const std::vector<const char*> ascending = {"1.0.0-rc.1+zzz", "1.0.0",       "1.0.0+1",     "1.0.0+2",
                                              "1.0.0+10",       "1.0.0+10.1",  "1.0.0+a",     "1.0.0+b",
                                              "1.0.1+0"};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_TRUE(base::compare_with_build_tiebreak(v(ascending[i]), v(ascending[j])) == (i <=> j))
          << ascending[i] << " vs " << ascending[j];
    }
  }
  // Build identifiers may carry leading zeros; the order stays total.
  EXPECT_TRUE(base::compare_with_build_tiebreak(v("1.0.0+1"), v("1.0.0+01")) > 0);
  EXPECT_TRUE(base::compare_with_build_tiebreak(v("1.0.0+01"), v("1.0.0+01")) == 0);
}

TEST(SemVer, StripLeadingVRemovesOnlyLowerCaseV) {
  EXPECT_EQ(base::strip_leading_v("v0.2.3"), "0.2.3");
  EXPECT_EQ(base::strip_leading_v("vv0.2.3"), "0.2.3");
  EXPECT_EQ(base::strip_leading_v("V0.2.3"), "V0.2.3");
  EXPECT_EQ(base::strip_leading_v("0.2.3"), "0.2.3");
}

}  // namespace
