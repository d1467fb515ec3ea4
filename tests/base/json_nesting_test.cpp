#include "base/json_nesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace base {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// How deeply a value nests (a scalar 0), without recursing.
std::size_t depth_of(const nlohmann::json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& inner : *at) pending.emplace_back(&inner, depth + 1);
  }
  return deepest;
}

TEST(ParseJsonDepthBounded, KeepsWhatFitsAndReportsWhatDoesNot) {
  struct Case {
    std::string text;
    std::size_t max_depth;
    bool too_deep;
    std::string whole;  // the value's dump when it fits, "discarded" when the text is not JSON
  };
  const Case cases[] = {
      {"[[1]]", 2, false, "[[1]]"},
      {R"({"a":{"b":1}})", 2, false, R"({"a":{"b":1}})"},
      // Brackets inside strings are text, not nesting.
      {R"(["[[[[{{{{"])", 1, false, R"(["[[[[{{{{"])"},
      {"7", 0, false, "7"},
      {"[[1]", 5, false, "discarded"},
      {"", 5, false, "discarded"},
      {"[[[1]]]", 2, true, ""},
      {R"({"a":{"b":{"c":1}},"d":2})", 2, true, ""},
      {"[1]", 0, true, ""},
      {repeat("[", 1'000'000) + repeat("]", 1'000'000), 128, true, ""},
      {repeat(R"({"k":)", 1'000'000) + "0" + repeat("}", 1'000'000), 128, true, ""},
      // Deep and broken.
      {repeat("[", 1'000'000), 128, true, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json_depth_bounded(c.text, c.max_depth);
    const std::string shown = c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text;
    EXPECT_EQ(parsed.too_deep, c.too_deep) << shown;
    if (c.too_deep) {
      // What was kept stays within the bound, so using it cannot recurse deeper.
      if (!parsed.value.is_discarded()) {
        EXPECT_LE(depth_of(parsed.value), c.max_depth) << shown;
      }
    } else {
      EXPECT_EQ(parsed.value.is_discarded() ? "discarded" : parsed.value.dump(), c.whole) << shown;
    }
  }
}

TEST(ParseJsonDepthBounded, LeavesOutOnlyWhatNestsTooDeep) {
  const struct {
    std::string text;
    std::size_t max_depth;
    std::string kept;  // "discarded" when nothing is
  } cases[] = {
      {"[1,[[2]],3]", 2, "[1,[],3]"},
      {"[1,[[2]],3]", 1, "[1,3]"},
      // A page call's own members stay when its arguments nest too deep.
      {R"({"cmd":"c","args":{"a":{"b":1}},"id":1})", 2, R"({"args":{},"cmd":"c","id":1})"},
      {R"({"cmd":"c","args":[[1]],"id":1})", 1, R"({"cmd":"c","id":1})"},
      {R"({"a":[[{"x":[]}]],"a":2})", 2, R"({"a":2})"},
      {"[[[1]]]", 0, "discarded"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json_depth_bounded(c.text, c.max_depth);
    EXPECT_TRUE(parsed.too_deep) << c.text;
    EXPECT_EQ(parsed.value.is_discarded() ? "discarded" : parsed.value.dump(), c.kept) << c.text;
  }
}

TEST(ParseJsonDepthBounded, WideValuesAreWhole) {
  const std::string wide = "[" + repeat("[0],", 999'999) + "[0]]";
  const auto parsed = parse_json_depth_bounded(wide, 2);
  EXPECT_FALSE(parsed.too_deep);
  ASSERT_TRUE(parsed.value.is_array());
  EXPECT_EQ(parsed.value.size(), 1'000'000u);
}

TEST(BoundedJson, ReportsEachRepeatedMemberWhereItStands) {
  std::vector<std::pair<std::vector<std::string>, std::string>> repeated;
  auto doc = read_bounded_json(bytes_of(R"({"a":1,"b":[{"k":1,"k":{"d":1}}],"a":{"c":[0,{"e":1,"e":2,"e":3}]}})"),
                               [&](std::span<const std::string_view> object, std::string_view key) {
                                 repeated.emplace_back(std::vector<std::string>(object.begin(), object.end()), key);
                               });
  ASSERT_TRUE(doc) << doc.error();
  using Path = std::vector<std::string>;
  EXPECT_THAT(repeated, ::testing::ElementsAre(::testing::Pair(Path{"b", "0"}, "k"), ::testing::Pair(Path{}, "a"),
                                               ::testing::Pair(Path{"a", "c", "1"}, "e"),
                                               ::testing::Pair(Path{"a", "c", "1"}, "e")));
  // The last value is kept, as in the reader's own DOM.
  EXPECT_EQ(*doc, nlohmann::json::parse(R"({"a":{"c":[0,{"e":3}]},"b":[{"k":{"d":1}}]})"));
}

}  // namespace
}  // namespace base
