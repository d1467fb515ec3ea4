// Standard base64 decoding and its failure texts.
#include "update/base64.h"

#include <gtest/gtest.h>

namespace update {
namespace {

TEST(DecodeBase64, DecodesCanonicalText) {
  const struct {
    std::string_view in, out;
  } cases[] = {{"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& c : cases) {
    auto got = decode_base64(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error();
    EXPECT_EQ(std::string(got->begin(), got->end()), c.out) << c.in;
  }
}

TEST(DecodeBase64, ReportsWhyTextIsNotBase64) {
  const struct {
    std::string_view in, error;
  } cases[] = {
      {"Zm9v!A==", "Invalid symbol 33, offset 4."},
      {"Zm 9", "Invalid symbol 32, offset 2."},
      {"Zm9vY", "Invalid input length."},
      {"Zm9", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zg=a", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& c : cases) {
    auto got = decode_base64(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error(), c.error) << c.in;
  }
}

}  // namespace
}  // namespace update
