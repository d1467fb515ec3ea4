// Tests of base::Glob: whole-label matching, wildcards, classes, escapes and parse errors.
#include "base/glob.h"

#include <gtest/gtest.h>

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(Glob, MatchesWholeLabelsByTheUsualRules) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},  // case-sensitive
      {"main", "main2", false},  // whole label, not a prefix
      {"main", "xmain", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "a/b/c", true},  // "*" crosses "/"
      {"https://*", "https://example.com/a?b#c", true},
      {"https://*", "http://example.com", false},
      {"mailto:*", "mailto:", true},
      {"mailto:*", "MAILTO:x", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*.txt", ".txt", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "a/c", true},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^x]", "y", true},
      {"[]]", "]", true},  // "]" first in a class is a member
      {"[!]]", "a", true},
      {"[a-]", "-", true},  // "-" before "]" is a member
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?\\[", "?[", true},
      {"[\\]]", "]", true},
  };
  for (const auto& c : cases) {
    auto glob = base::Glob::parse(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern << ": " << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.matches) << "pattern " << c.pattern << " text " << c.text;
  }
}

TEST(Glob, ManyStarsStayLinear) {
  // A naive recursive matcher takes exponential time here.
  auto glob = base::Glob::parse("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.has_value());
  EXPECT_FALSE(glob->matches(std::string(5000, 'a')));
  EXPECT_TRUE(glob->matches(std::string(5000, 'a') + "b"));
}

TEST(Glob, RefusesMalformedPatternsWithAReason) {
  for (const char* bad : {"[abc", "x[", "[!", "a\\", "[z-a]"}) {
    auto glob = base::Glob::parse(bad);
    ASSERT_FALSE(glob.has_value()) << bad;
    EXPECT_NE(glob.error().find(bad), std::string::npos) << glob.error();
  }
  EXPECT_NE(base::Glob::parse("ab[cd").error().find("unclosed `[` at offset 2"), std::string::npos);
}

}  // namespace
