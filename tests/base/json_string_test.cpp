// Tests of base::json_quote: the exact escapes of a JSON string literal.
#include "base/json_string.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(JsonQuote, EscapesExactlyTheMinimalSet) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"1.2.3", R"("1.2.3")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"a/b", R"("a/b")"},           // the solidus stays
      {"\x7f", "\"\x7f\""},          // DEL stays
      {"\xec\x9d\x8c", "\"\xec\x9d\x8c\""},  // non-ASCII stays as UTF-8
      {"</script>", R"("</script>")"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::json_quote(c.text), c.quoted) << c.quoted;
}

TEST(JsonQuote, RoundTripsThroughAJsonReader) {
  std::string all;
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "\xed\x95\x9c";
  EXPECT_EQ(nlohmann::json::parse(base::json_quote(all)).get<std::string>(), all);
}

}  // namespace
