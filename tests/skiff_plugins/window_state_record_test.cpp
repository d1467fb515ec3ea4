// The saved window state: the file byte for byte, its reading, and the
// rules that keep a record current.
#include <gtest/gtest.h>

#include "skiff/plugins/window_state/window_state_record.h"

namespace skiff::plugins::window_state {
namespace {

constexpr StateFlags kTracked = StateFlags::Size | StateFlags::Position | StateFlags::Maximized;

const WindowStateRecord kMain{1280, 820, 400, 150, 320, 110, false, true, true, false};

TEST(WindowStateFile, IsWrittenInTheFixedLayout) {
  EXPECT_EQ(format_state_file({{"main", kMain}}),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 820,\n"
            "    \"x\": 400,\n"
            "    \"y\": 150,\n"
            "    \"prev_x\": 320,\n"
            "    \"prev_y\": 110,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(format_state_file({}), "{}");
}

TEST(WindowStateFile, SeparatesRecordsAndWritesExtremeValues) {
  const WindowStateRecord extreme{4294967295u, 0, -2147483647 - 1, 2147483647, -1, 0, true, false, false, true};
  EXPECT_EQ(format_state_file({{"a\"b", extreme}, {"main", kMain}}),
            "{\n"
            "  \"a\\\"b\": {\n"
            "    \"width\": 4294967295,\n"
            "    \"height\": 0,\n"
            "    \"x\": -2147483648,\n"
            "    \"y\": 2147483647,\n"
            "    \"prev_x\": -1,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": true\n"
            "  },\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 820,\n"
            "    \"x\": 400,\n"
            "    \"y\": 150,\n"
            "    \"prev_x\": 320,\n"
            "    \"prev_y\": 110,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
}

TEST(WindowStateFile, ReadsBackWhatItWrites) {
  const WindowStateRecords records{{"main", kMain}, {"other", {1, 2, -3, -4, 5, 6, true, false, true, true}}};
  EXPECT_EQ(parse_state_file(format_state_file(records)), records);
}

TEST(WindowStateFile, AnyUnusableRecordLeavesNoRecordsAtAll) {
  const std::string good = format_state_file({{"main", kMain}});
  const char* const bad[] = {
      "",
      "not json",
      "[]",
      R"({"main": 5})",
      R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,
          "visible": true, "decorated": true}})",  // fullscreen missing
      R"({"main": {"width": -1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,
          "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 4294967296, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,
          "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 1, "height": 1, "x": 2147483648, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,
          "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 1.0, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,
          "visible": true, "decorated": true, "fullscreen": false}})",
      R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": "true",
          "visible": true, "decorated": true, "fullscreen": false}})",
  };
  for (const char* text : bad) EXPECT_TRUE(parse_state_file(text).empty()) << text;
  // One bad record spoils the good one beside it.
  std::string mixed = good.substr(0, good.size() - 2) + ",\n  \"other\": {}\n}";
  EXPECT_TRUE(parse_state_file(mixed).empty());
  EXPECT_EQ(parse_state_file(good).size(), 1u);
}

// The file is read up to 1 MiB; the JSON reader builds and frees values
// that deep without recursion, whole or broken off.
TEST(WindowStateFile, NestingAsDeepAsTheReadLimitAllowsGivesNoRecords) {
  const std::size_t depth = (1u << 20) / 2 - 16;
  EXPECT_TRUE(parse_state_file("{\"main\": " + std::string(depth, '[') + std::string(depth, ']') + "}").empty());
  EXPECT_TRUE(parse_state_file("{\"main\": " + std::string(2 * depth, '[')).empty());
}

TEST(WindowStateRules, MovesShiftThePositionUnlessMinimized) {
  WindowStateRecord record = kMain;
  record_move(record, kTracked, {10, 20}, false);
  EXPECT_EQ(record.prev_x, 400);
  EXPECT_EQ(record.prev_y, 150);
  EXPECT_EQ(record.x, 10);
  EXPECT_EQ(record.y, 20);
  const WindowStateRecord before = record;
  record_move(record, kTracked, {-32000, -32000}, true);
  EXPECT_EQ(record, before);
  record_move(record, StateFlags::Size, {1, 1}, false);
  EXPECT_EQ(record, before);
}

TEST(WindowStateRules, ResizesCountOnlyInTheNormalState) {
  WindowStateRecord record = kMain;
  UnconfirmedSize unconfirmed;
  record_resize(record, unconfirmed, kTracked, {1920, 1080}, false, true);
  record_resize(record, unconfirmed, kTracked, {0, 0}, true, false);
  EXPECT_EQ(record, kMain);
  record_resize(record, unconfirmed, kTracked, {1000, 700}, false, false);
  record_resize(record, unconfirmed, kTracked, {1010, 710}, false, false);
  EXPECT_EQ(record.width, 1000u);
  EXPECT_EQ(record.height, 700u);
  refresh_record(record, unconfirmed, kTracked, {false, true, true, {0, 0}, PhysicalPosition{-32000, -32000}});
  EXPECT_EQ(record.width, 1010u) << "the size before minimizing";
  EXPECT_EQ(record.height, 710u);
  EXPECT_FALSE(unconfirmed);
}

// Window managers differ in the order of the maximized size and the
// maximized state; either way the normal frame is what stays.
TEST(WindowStateRules, AMaximizeReportedSizeFirstKeepsTheNormalSize) {
  struct Step {
    enum { Resize, Move, Refresh } kind;
    PhysicalSize size;
    bool maximized;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    PhysicalSize expected;
  };
  const Case cases[] = {
      {"size, then state, then close", {{Step::Resize, {1920, 1056}, false}, {Step::Refresh, {1920, 1056}, true}},
       {1280, 820}},
      {"size, then a move seen maximized, then more sizes",
       {{Step::Resize, {1920, 1056}, false},
        {Step::Move, {1920, 1056}, true},
        {Step::Resize, {1920, 1040}, true},
        {Step::Refresh, {1920, 1040}, true}},
       {1280, 820}},
      {"a user's resize, then a maximize", {{Step::Resize, {1100, 800}, false}, {Step::Resize, {1920, 1056}, false},
                                            {Step::Resize, {1920, 1056}, true}, {Step::Refresh, {1920, 1056}, true}},
       {1100, 800}},
      {"state first, then size", {{Step::Resize, {1920, 1056}, true}, {Step::Refresh, {1920, 1056}, true}},
       {1280, 820}},
      {"a user's resize, then state and size together",
       {{Step::Resize, {1100, 800}, false}, {Step::Move, {1920, 1056}, true}, {Step::Refresh, {1920, 1056}, true}},
       {1100, 800}},
      {"maximized, unmaximized and maximized again, the state always after the size",
       {{Step::Resize, {1000, 700}, false},
        {Step::Resize, {1920, 1056}, false},
        {Step::Resize, {1000, 700}, true},
        {Step::Resize, {1920, 1056}, false},
        {Step::Refresh, {1920, 1056}, true}},
       {1000, 700}},
      {"unmaximized again", {{Step::Resize, {1920, 1056}, false}, {Step::Resize, {1920, 1056}, true},
                             {Step::Resize, {1000, 700}, false}, {Step::Refresh, {1000, 700}, false}},
       {1000, 700}},
  };
  for (const Case& c : cases) {
    WindowStateRecord record = kMain;
    UnconfirmedSize unconfirmed;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Resize:
          record_resize(record, unconfirmed, kTracked, step.size, false, step.maximized);
          break;
        case Step::Move:
          record_state(record, unconfirmed, kTracked, step.maximized, step.size);
          break;
        case Step::Refresh:
          refresh_record(record, unconfirmed, kTracked, {step.maximized, false, true, step.size, PhysicalPosition{0, 0}});
          break;
      }
    }
    EXPECT_EQ(record.width, c.expected.width) << c.name;
    EXPECT_EQ(record.height, c.expected.height) << c.name;
  }
}

TEST(WindowStateRules, RefreshTakesTheWindowsStateOver) {
  struct Case {
    const char* name;
    WindowSnapshot window;
    WindowStateRecord expected;
  };
  const Case cases[] = {
      {"normal", {false, false, true, {1000, 700}, PhysicalPosition{5, 6}}, {1000, 700, 5, 6, 320, 110, false, true, true, false}},
      {"maximized keeps the frame", {true, false, true, {1920, 1040}, PhysicalPosition{0, 0}},
       {1280, 820, 400, 150, 320, 110, true, true, true, false}},
      {"minimized keeps the frame", {false, true, true, {0, 0}, PhysicalPosition{-32000, -32000}},
       {1280, 820, 400, 150, 320, 110, false, true, true, false}},
      {"a zero size is not taken", {false, false, true, {0, 700}, PhysicalPosition{5, 6}},
       {1280, 820, 5, 6, 320, 110, false, true, true, false}},
      {"visibility is not tracked", {false, false, false, {1280, 820}, PhysicalPosition{400, 150}}, kMain},
      // Wayland: the size is taken, the position the file held stays.
      {"an unknown position", {false, false, true, {2196, 1173}, std::nullopt},
       {2196, 1173, 400, 150, 320, 110, false, true, true, false}},
  };
  for (const Case& c : cases) {
    WindowStateRecord record = kMain;
    UnconfirmedSize unconfirmed;
    refresh_record(record, unconfirmed, kTracked, c.window);
    EXPECT_EQ(record, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace skiff::plugins::window_state
