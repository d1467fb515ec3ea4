// The URL code's short copies: every size, into a buffer whose neighbours must stay untouched.
#include "base/url_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlText, CopiesEverySizeExactly) {
  std::string source;
  for (int i = 0; i < 40; ++i) source.push_back(static_cast<char>('a' + i % 26));
  for (size_t n = 0; n <= source.size(); ++n) {
    std::string target(n + 2, '#');
    base::url_text::copy(target.data() + 1, source.data(), n);
    EXPECT_EQ(target, "#" + source.substr(0, n) + "#") << n;
  }
}

TEST(UrlText, AppendsToShortAndLongStrings) {
  std::string out = "ab";
  base::url_text::append(out, "");
  base::url_text::append(out, "cde");
  EXPECT_EQ(out, "abcde");
  const std::string long_text(100, 'x');
  base::url_text::append(out, long_text);  // past the string's own small buffer
  EXPECT_EQ(out, "abcde" + long_text);
  // Growing by less than the capacity doubles to: the new size is the text's, not the capacity.
  std::string grown = "0123456789";
  base::url_text::append(grown, "abcdefghij");
  EXPECT_EQ(grown, "0123456789abcdefghij");
}

}  // namespace
