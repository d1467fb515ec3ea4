// The ECMAScript-to-PCRE2 layer under URL Pattern components: code points, "v"-flag classes and
// the escapes whose meaning differs between the two engines.
#include "base/url_pattern_regex.h"

#include <gtest/gtest.h>

namespace {

using base::url_pattern::Regex;

struct MatchCase {
  const char* expression;
  const char* input;
  bool matches;
};

TEST(UrlPatternRegex, MatchesAsEcmaScriptWithTheVFlag) {
  const MatchCase cases[] = {
      // Code points, not bytes.
      {"^.$", "\xC3\xA9", true},
      {"^..$", "\xC3\xA9", false},
      {"^[\xC3\xA9-\xC3\xAB]$", "\xC3\xAA", true},
      {"^\\p{L}+$", "\xD0\xB6\xC3\xA9x", true},
      {"^\\p{Lu}$", "a", false},
      {"^\\u{1F600}$", "\xF0\x9F\x98\x80", true},
      {"^\\u00e9$", "\xC3\xA9", true},
      // \d, \w and \b stay ASCII; \s is Unicode white space; \v is the vertical tab.
      {"^\\d$", "\xD9\xA3", false},
      {"^\\w$", "\xC3\xA9", false},
      {"^\\s$", "\xC2\xA0", true},
      {"^[\\s]$", "\xE3\x80\x80", true},
      {"^\\S$", "\xE2\x80\xA8", false},
      {"^\\v$", "\v", true},
      {"^\\v$", "\n", false},
      // "." stops at line terminators; "$" only at the very end.
      {"^.$", "\n", false},
      {"^a$", "a\n", false},
      // Class set operations and nested classes.
      {"^[[a-z]--a]$", "z", true},
      {"^[[a-z]--a]$", "a", false},
      {"^[[a-z]--[aeiou]--x]$", "x", false},
      {"^[\\d&&[0-1]]$", "1", true},
      {"^[\\d&&[0-1]]$", "2", false},
      {"^[^[a-z]--b]$", "b", true},
      {"^[^[a-z]--b]$", "c", false},
      {"^[[a-c][x-z]]$", "y", true},
      {"^[]$", "a", false},
      {"^[^]$", "a", true},
      {"^[a\\-z]$", "-", true},
      // Named groups and lookaround.
      {"^(?<x>a)\\k<x>$", "aa", true},
      {"^(?i:a)b$", "Ab", true},
      {"^(?=a)\\w$", "b", false},
      // A reference to a group that took no part matches the empty text.
      {"^(?:(a)|b)\\1$", "b", true},
  };
  for (const auto& c : cases) {
    auto regex = Regex::compile(c.expression, false);
    ASSERT_TRUE(regex.has_value()) << c.expression << ": " << regex.error();
    EXPECT_EQ(regex->match(c.input, nullptr), c.matches) << c.expression << " on " << c.input;
  }
}

TEST(UrlPatternRegex, IgnoringCaseFoldsBeyondAscii) {
  auto regex = Regex::compile("^\xC3\xA9[[a-z]--b]$", true);
  ASSERT_TRUE(regex.has_value()) << regex.error();
  EXPECT_TRUE(regex->match("\xC3\x89Z", nullptr));
  EXPECT_FALSE(regex->match("\xC3\x89" "B", nullptr));
}

TEST(UrlPatternRegex, ReportsGroupsThatTookNoPart) {
  auto regex = Regex::compile("^(a)?(b)(?<n>c)?$", false);
  ASSERT_TRUE(regex.has_value());
  std::vector<std::optional<std::string_view>> groups;
  ASSERT_TRUE(regex->match("b", &groups));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_FALSE(groups[0].has_value());
  EXPECT_EQ(groups[1], "b");
  EXPECT_FALSE(groups[2].has_value());
}

TEST(UrlPatternRegex, InputThatIsNotUtf8DoesNotMatch) {
  auto regex = Regex::compile("^.*$", false);
  ASSERT_TRUE(regex.has_value());
  EXPECT_FALSE(regex->match("a\xFF", nullptr));
}

TEST(UrlPatternRegex, RefusesWhatItCannotRunWithAReason) {
  const char* const refused[] = {"[a",   "[[a]--", "[\\q{ab}]",         "(",           "[a-z&&b--c]", "a{2,1}",
                                 "(?R)", "(?>a)",  "(*LIMIT_MATCH=1)a", "(?|(a)|(b))", "(?#note)"};
  for (const char* expression : refused) {
    auto regex = Regex::compile(expression, false);
    ASSERT_FALSE(regex.has_value()) << expression;
    EXPECT_NE(regex.error().find(expression), std::string::npos) << regex.error();
  }
}

}  // namespace
