// The default frame and the saved-frame reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "window_frame/monitor_area.h"
#include "window_frame/saved_frame.h"

namespace {

using window_frame::Frame;
using window_frame::MonitorArea;
using window_frame::SavedFrame;

TEST(DefaultFrame, Figures) {
  const std::pair<MonitorArea, Frame> cases[] = {
      {{0, 0, 1920, 1040, 1.0}, {1280, 820, 320, 110}},
      {{0, 0, 2560, 1400, 1.5}, {1920, 1190, 320, 105}},
      {{100, 50, 2560, 1400, 1.5}, {1920, 1190, 420, 155}},
      {{0, 0, 1366, 728, 1.0}, {1161, 640, 103, 44}},
      {{-800, 30, 800, 560, 1.25}, {800, 560, -800, 30}},
      // A scale of 0.8 is used as it is; zero, negative and NaN count as 1.
      {{0, 0, 1920, 1040, 0.8}, {1024, 656, 448, 192}},
      {{0, 0, 1920, 1040, 0.0}, {1280, 820, 320, 110}},
      {{0, 0, 1920, 1040, -2.0}, {1280, 820, 320, 110}},
      {{0, 0, 1920, 1040, std::nan("")}, {1280, 820, 320, 110}},
      {{0, 0, 0, 0, 1.0}, {0, 0, 0, 0}},
      // x wraps in 32-bit arithmetic instead of overflowing.
      {{std::numeric_limits<std::int32_t>::max(), 0, 1920, 1040, 1.0},
       {1280, 820, std::numeric_limits<std::int32_t>::min() + 319, 110}},
  };
  for (const auto& [area, expected] : cases) {
    const Frame f = window_frame::default_frame(area);
    EXPECT_EQ(f, expected) << area.width << "x" << area.height << "@" << area.scale << " -> " << f.width << "x"
                           << f.height << " at " << f.x << "," << f.y;
  }
}

struct SavedCase {
  const char* name;
  std::string_view json;
  std::optional<SavedFrame> frame;
};

// A NUL byte, then text that is not JSON.
constexpr char kNulThenText[] = R"({"main":{"x":100,"y":50,"width":1280,"height":820}})" "\0x";

class ParseSavedFrame : public ::testing::TestWithParam<SavedCase> {};

TEST_P(ParseSavedFrame, Table) { EXPECT_EQ(window_frame::parse_saved_frame(GetParam().json), GetParam().frame); }

INSTANTIATE_TEST_SUITE_P(
    Table, ParseSavedFrame,
    ::testing::Values(
        SavedCase{"Plain", R"({"main":{"x":100,"y":50,"width":1280,"height":820}})", SavedFrame{100, 50, 1280, 820, false}},
        SavedCase{"FullRecord",
                  R"({"main":{"width":1280,"height":820,"x":400,"y":150,"prev_x":320,"prev_y":110,"maximized":false,"visible":true,"decorated":true,"fullscreen":false}})",
                  SavedFrame{400, 150, 1280, 820, false}},
        SavedCase{"MaximizedUsesPrev",
                  R"({"main":{"x":-8,"y":-8,"prev_x":320,"prev_y":110,"width":1280,"height":820,"maximized":true}})",
                  SavedFrame{320, 110, 1280, 820, true}},
        SavedCase{"MaximizedWithoutPrev", R"({"main":{"x":1,"y":1,"width":1280,"height":820,"maximized":true}})",
                  std::nullopt},
        SavedCase{"MaximizedString", R"({"main":{"x":1,"y":2,"width":3,"height":4,"maximized":"true"}})",
                  SavedFrame{1, 2, 3, 4, false}},
        SavedCase{"MaximizedNumber", R"({"main":{"x":1,"y":2,"width":3,"height":4,"maximized":1}})",
                  SavedFrame{1, 2, 3, 4, false}},
        SavedCase{"FloatWithFraction", R"({"main":{"x":100.0,"y":50,"width":1280,"height":820}})", std::nullopt},
        SavedCase{"FloatWithExponent", R"({"main":{"x":1e2,"y":50,"width":1280,"height":820}})", std::nullopt},
        SavedCase{"StringNumber", R"({"main":{"x":"100","y":50,"width":1280,"height":820}})", std::nullopt},
        SavedCase{"MissingHeight", R"({"main":{"x":100,"y":50,"width":1280}})", std::nullopt},
        SavedCase{"ZeroWidth", R"({"main":{"x":100,"y":50,"width":0,"height":820}})", std::nullopt},
        SavedCase{"NegativeWidth", R"({"main":{"x":100,"y":50,"width":-5,"height":820}})", std::nullopt},
        SavedCase{"LowBitsKept", R"({"main":{"x":4294967396,"y":-4294967246,"width":4294967297,"height":820}})",
                  SavedFrame{100, 50, 1, 820, false}},
        SavedCase{"I64Max", R"({"main":{"x":9223372036854775807,"y":0,"width":1,"height":1}})",
                  SavedFrame{-1, 0, 1, 1, false}},
        SavedCase{"BeyondI64", R"({"main":{"x":9223372036854775808,"y":0,"width":1,"height":1}})", std::nullopt},
        SavedCase{"I64Min", R"({"main":{"x":-9223372036854775808,"y":0,"width":1,"height":1}})",
                  SavedFrame{0, 0, 1, 1, false}},
        SavedCase{"TopLevelArray", R"([{"main":{}}])", std::nullopt},
        SavedCase{"MainIsNumber", R"({"main":5})", std::nullopt},
        SavedCase{"NoMain", R"({"other":{"x":1,"y":1,"width":1,"height":1}})", std::nullopt},
        SavedCase{"NotJson", R"({"main":)", std::nullopt},
        SavedCase{"NulThenTrailingText", {kNulThenText, sizeof kNulThenText - 1}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
