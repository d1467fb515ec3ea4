// Tests of application/x-www-form-urlencoded parsing, serializing and query appending.
#include "base/form_urlencoded.h"

#include <gtest/gtest.h>

namespace {

namespace fu = base::form_urlencoded;

TEST(FormUrlencodedParse, SplitsDecodesAndReplacesInvalidUtf8) {
  EXPECT_EQ(fu::parse("a=1&b=2"), (fu::Pairs{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(fu::parse("&&a&=b&c=d=e&"), (fu::Pairs{{"a", ""}, {"", "b"}, {"c", "d=e"}}));
  EXPECT_EQ(fu::parse("a+b=c%20d%2B"), (fu::Pairs{{"a b", "c d+"}}));
  EXPECT_EQ(fu::parse("%zz=%4"), (fu::Pairs{{"%zz", "%4"}}));
  EXPECT_EQ(fu::parse("%FF=%E2%82&ok=%E2%82%AC"),
            (fu::Pairs{{"\xEF\xBF\xBD", "\xEF\xBF\xBD"}, {"ok", "\xE2\x82\xAC"}}));
  EXPECT_EQ(fu::parse(""), fu::Pairs{});
}

TEST(FormUrlencodedSerialize, EncodesWithPlusForSpace) {
  EXPECT_EQ(fu::serialize({{"a b", "x&y=~*-._"}, {"", "\xC3\xA9"}}), "a+b=x%26y%3D%7E*-._&=%C3%A9");
  EXPECT_EQ(fu::serialize({}), "");
  const fu::Pairs round = {{"k+1", "v w%"}, {"k", ""}};
  EXPECT_EQ(fu::parse(fu::serialize(round)), round);
}

struct AppendCase {
  const char* url;
  const char* expected;
};

TEST(AppendQueryPair, SeparatorDependsOnTheQueryAndKeepsTheFragment) {
  const AppendCase cases[] = {
      {"https://a/p", "https://a/p?code=a+b%26c"},
      {"https://a/p?", "https://a/p?code=a+b%26c"},
      {"https://a/p?x=1", "https://a/p?x=1&code=a+b%26c"},
      {"https://a/p#frag", "https://a/p?code=a+b%26c#frag"},
      {"https://a/p?x#frag", "https://a/p?x&code=a+b%26c#frag"},
  };
  for (const auto& c : cases) {
    auto url = base::Url::parse(c.url);
    ASSERT_TRUE(url);
    fu::append_query_pair(*url, "code", "a b&c");
    EXPECT_EQ(url->href(), c.expected) << c.url;
  }
}

}  // namespace
