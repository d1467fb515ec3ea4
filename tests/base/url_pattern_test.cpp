// Tests of base::UrlPattern beyond the shared data: console-origin patterns, errors and the direct matchers.
#include "base/url_pattern.h"

#include <gtest/gtest.h>

#include "base/url.h"

namespace {

// The console patterns are "https://" + host + "/*": that host over https on
// its default port, any path, query, fragment and user information.
TEST(UrlPatternConsoleOrigin, AcceptsExactlyThatHostOverHttpsOnTheDefaultPort) {
  auto pattern = base::UrlPattern::parse("https://console.example.com/*");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->hostname(), "console.example.com");
  EXPECT_EQ(pattern->port(), "");
  EXPECT_EQ(pattern->pathname(), "/*");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_EQ(pattern->hash(), "*");
  EXPECT_EQ(pattern->username(), "*");

  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://console.example.com/", true},
      {"https://console.example.com", true},
      {"https://console.example.com/a/b/c?x=1&y=2#frag", true},
      {"https://console.example.com:443/login", true},  // the default port written out
      {"https://CONSOLE.example.com/", true},            // hosts are canonicalized
      {"https://user:pw@console.example.com/", true},
      {"https://console.example.com/\xec\x9d\x8c", true},
      {"http://console.example.com/", false},
      {"http://console.example.com:443/", false},
      {"https://console.example.com:8443/", false},
      {"https://console.example.com:80/", false},
      {"https://app.console.example.com/", false},      // a subdomain
      {"https://console.example.com.evil.test/", false},  // begins with the host's name
      {"https://console.example.comx/", false},
      {"https://example.com/", false},
      {"wss://console.example.com/", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pattern->test(c.url), c.accepted) << c.url;
    auto url = base::Url::parse(c.url);
    if (url) {
      EXPECT_EQ(pattern->test(*url), c.accepted) << "as a record: " << c.url;
    }
  }
}

TEST(UrlPatternConsoleOrigin, ExecReportsTheWildcardGroups) {
  auto pattern = base::UrlPattern::parse("https://console.example.com/*");
  ASSERT_TRUE(pattern.has_value());
  auto result = pattern->exec("https://console.example.com/a/b?q=1#h");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->pathname.input, "/a/b");
  ASSERT_EQ(result->pathname.groups.size(), 1u);
  EXPECT_EQ(result->pathname.groups[0].first, "0");
  EXPECT_EQ(result->pathname.groups[0].second, "a/b");
  EXPECT_EQ(result->search.input, "q=1");
  EXPECT_EQ(result->hash.input, "h");
  EXPECT_TRUE(result->hostname.groups.empty());
}

TEST(UrlPattern, NamedGroupsAndModifiersGoThroughTheRegularExpression) {
  auto pattern = base::UrlPattern::parse("https://example.com/books/:id(\\d+)/:rest*");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  EXPECT_TRUE(pattern->has_regexp_groups());
  auto result = pattern->exec("https://example.com/books/42/a/b");
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->pathname.groups.size(), 2u);
  EXPECT_EQ(result->pathname.groups[0], (std::pair<std::string, std::optional<std::string>>{"id", "42"}));
  EXPECT_EQ(result->pathname.groups[1], (std::pair<std::string, std::optional<std::string>>{"rest", "a/b"}));
  auto bare = pattern->exec("https://example.com/books/42");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->pathname.groups[1].second, std::nullopt);  // took no part in the match
  EXPECT_FALSE(pattern->test("https://example.com/books/x/a"));
}

TEST(UrlPattern, IgnoreCaseAppliesToPathSearchAndHashInBothMatchers) {
  base::UrlPatternOptions options;
  options.ignore_case = true;
  for (const char* text : {"https://example.com/Foo/*", "https://example.com/Foo/:x"}) {
    auto pattern = base::UrlPattern::parse(text, std::nullopt, options);
    ASSERT_TRUE(pattern.has_value()) << text;
    EXPECT_TRUE(pattern->test("https://example.com/fOO/bar")) << text;
    EXPECT_FALSE(pattern->test("https://example.com/fO/bar")) << text;
    auto sensitive = base::UrlPattern::parse(text);
    EXPECT_FALSE(sensitive->test("https://example.com/fOO/bar")) << text;
  }
}

TEST(UrlPattern, RefusesMalformedPatternsWithAReason) {
  const struct {
    const char* pattern;
    const char* why;
  } cases[] = {
      {"/relative/*", "no base URL"},
      {"https://example.com/:id(", "unterminated regular expression group"},
      {"https://example.com/(a(b))", "capturing group inside a regular expression group"},
      {"https://example.com/:a/:a", "duplicate group name `a`"},
      {"https://example.com/{a", "unexpected token"},
      {"https://exa mple.com/", "invalid hostname"},
      {"https://example.com:99999/", "invalid port"},
      {"https://example.com/([)", "invalid regular expression"},
  };
  for (const auto& c : cases) {
    auto pattern = base::UrlPattern::parse(c.pattern);
    ASSERT_FALSE(pattern.has_value()) << c.pattern;
    EXPECT_NE(pattern.error().find(c.why), std::string::npos) << c.pattern << " gave: " << pattern.error();
  }
}

TEST(UrlPattern, ComponentsOfAnyLengthRunThroughTheRegularExpression) {
  // std::regex recursed once per character and gave up on long components; these lengths
  // used to count as no match.
  const std::string long_path(1 << 20, 'a');
  struct Case {
    const char* pattern;
    std::string path;
    bool matches;
  };
  const Case cases[] = {
      {"https://example.com/:all+", long_path, true},
      {"https://example.com/:all+", long_path + "/b", true},
      {"https://example.com/(a+)", long_path, true},
      {"https://example.com/(a+)", long_path + "b", false},
      {"https://example.com/:x([a-z]*)/end", long_path + "/end", true},
      {"https://example.com/:x([a-z]*)/end", long_path + "/ends", false},
  };
  for (const auto& c : cases) {
    auto pattern = base::UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << pattern.error();
    EXPECT_EQ(pattern->test("https://example.com/" + c.path), c.matches) << c.pattern;
  }
  auto pattern = base::UrlPattern::parse("https://example.com/:all+");
  auto result = pattern->exec("https://example.com/" + long_path);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->pathname.groups.at(0).second, long_path);
}

TEST(UrlPattern, ExpressionsTheEngineRefusesFailWhenThePatternIsBuilt) {
  const char* const refused[] = {
      "https://example.com/(a(?<x>b)(?<x>c))",  // a duplicate group name
      "https://example.com/([[a-z]--)",         // an operator without its right operand
      "https://example.com/([a-z&&b--c])",     // mixed class set operators
      "https://example.com/((?<=a+)b)",         // lookbehind of no fixed length
  };
  for (const char* text : refused) {
    auto pattern = base::UrlPattern::parse(text);
    ASSERT_FALSE(pattern.has_value()) << text;
    EXPECT_NE(pattern.error().find("invalid regular expression"), std::string::npos) << pattern.error();
  }
}

TEST(UrlPattern, CopiesMatchLikeTheOriginal) {
  auto pattern = base::UrlPattern::parse("https://example.com/:x(\\d+)");
  ASSERT_TRUE(pattern.has_value());
  const base::UrlPattern copy = *pattern;
  pattern = base::UrlPattern::parse("https://other.test/*");
  EXPECT_TRUE(copy.test("https://example.com/12"));
  EXPECT_FALSE(copy.test("https://example.com/ab"));
}

}  // namespace
