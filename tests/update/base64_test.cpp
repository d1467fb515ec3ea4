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
      {"Zm9v====", "Invalid padding"},
      {"=", "Invalid padding"},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {std::string_view("Zm\0v", 4), "Invalid symbol 0, offset 2."},
  };
  for (const auto& c : cases) {
    auto got = decode_base64(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error(), c.error) << c.in;
  }
}

TEST(DecodeBase64, EveryByteOutsideTheAlphabetIsRefused) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if (c == '=' || alphabet.find(c) != std::string_view::npos) continue;
    const std::string text = std::string("Zm") + c + "v";
    auto got = decode_base64(text);
    ASSERT_FALSE(got) << "byte " << byte;
    EXPECT_EQ(got.error(), "Invalid symbol " + std::to_string(byte) + ", offset 2.");
  }
}

}  // namespace
}  // namespace update
