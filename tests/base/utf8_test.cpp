// UTF-8 validity and decoding with replacement.
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ValidityFollowsTheWellFormedSequences) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xEB\xAF\xB8\xEB\xA5\xB4\xEB\xB0\x94", true},  // 미르바
      {"\xF0\x9F\x9A\xB2", true},                      // U+1F6B2
      {"\xC0\xAF", false},                              // overlong "/"
      {"\xE0\x80\xAF", false},                          // overlong, three bytes
      {"\xED\xA0\x80", false},                          // surrogate U+D800
      {"\xF4\x90\x80\x80", false},                      // above U+10FFFF
      {"\xEB\xAF", false},                              // cut short
      {"\x80", false},                                  // lone continuation byte
      {"a\xFF" "b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubsequence) {
  EXPECT_EQ(base::utf8_lossy("ok"), "ok");
  EXPECT_EQ(base::utf8_lossy("\xEB\xAF" "x"), "\xEF\xBF\xBD" "x");          // one U+FFFD for the cut sequence
  EXPECT_EQ(base::utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");    // two for an overlong pair
  EXPECT_EQ(base::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(base::utf8_lossy("\xF0\x9F\x9A\xB2"), "\xF0\x9F\x9A\xB2");
}

}  // namespace
