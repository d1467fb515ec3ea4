// Placing the main window from the saved frame or the monitor's default.
#include <gtest/gtest.h>

#include <fstream>

#include "base/url.h"
#include "skiff/testing/fake_runtime.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"
#include "window_frame/place_main_window.h"
#include "window_frame/saved_frame.h"
#include "../base/special_files.h"

namespace {

using Commands = std::vector<std::string>;

class PlaceMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    config_home_ = std::filesystem::temp_directory_path() /
                   ("mirva-frame-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(config_home_);
    old_config_home_ = std::getenv("XDG_CONFIG_HOME") ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME"))
                                                      : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", config_home_.c_str(), 1);
    auto app = skiff::testing::make_test_app();
    ASSERT_TRUE(app) << app.error();
    app_.emplace(std::move(*app));
  }
  void TearDown() override {
    if (old_config_home_) {
      ::setenv("XDG_CONFIG_HOME", old_config_home_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(config_home_);
  }

  void save(const std::string& main_record) {
    const auto folder = *app_->handle().path().app_config_dir();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "window-state-v2.json") << "{\n  \"main\": " << main_record << "\n}";
  }

  // `position_known` false plays Wayland: the window never learns where it is.
  Commands place(skiff::testing::FakeMonitors monitors, bool position_known = true) {
    app_->runtime->set_monitors(std::move(monitors));
    skiff::WebviewWindowBuilder builder(app_->handle(), "main", *base::Url::parse("https://console.test/"));
    builder.visible(false);
    auto window = builder.build();
    EXPECT_TRUE(window) << window.error();
    if (!position_known) {
      auto native = app_->runtime->window("main");
      auto state = native->state();
      state.outer_position.reset();
      native->set_state(state);
    }
    window_frame::place_main_window(app_->handle(), *window);
    return app_->runtime->window("main")->commands();
  }

  static skiff::testing::FakeMonitors one(skiff::Monitor m) { return {{m}, m, m}; }

  std::filesystem::path config_home_;
  std::optional<std::string> old_config_home_;
  std::optional<skiff::testing::TestApp> app_;
};

const skiff::Monitor kFullHd{"hd", 0, 0, 1920, 1040, 1.0};

TEST_F(PlaceMainWindow, NoFileUsesTheDefaultFrameOfTheCurrentMonitor) {
  EXPECT_EQ(place(one(kFullHd)), (Commands{"set_inner_size 1280x820", "set_outer_position 320,110", "show", "set_focus"}));
}

// A FIFO in the file's place used to block the start for ever, a link to
// /dev/zero to be read without end; both count as no file.
TEST_F(PlaceMainWindow, NonRegularStateFileCountsAsNoFile) {
  const auto folder = *app_->handle().path().app_config_dir();
  std::filesystem::create_directories(folder);
  for (const auto kind : {test_files::Special::Fifo, test_files::Special::LinkToDevZero}) {
    SCOPED_TRACE(test_files::special_name(kind));
    ASSERT_TRUE(test_files::make_special(kind, folder / "window-state-v2.json"));
    EXPECT_FALSE(window_frame::read_saved_frame(app_->handle()));
    std::filesystem::remove(folder / "window-state-v2.json");
  }
}

// The file is read up to 1 MiB; the JSON reader builds and frees values
// that deep without recursion, whole or broken off.
TEST(SavedFrame, NestingAsDeepAsTheReadLimitAllows) {
  const std::size_t depth = (1u << 20) / 2 - 16;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  // Another member, however deep, leaves the frame as it is.
  EXPECT_EQ(window_frame::parse_saved_frame(R"({"main": {"x": 1, "y": 2, "width": 3, "height": 4, "n": )" + deep + "}}"),
            (window_frame::SavedFrame{1, 2, 3, 4, false}));
  EXPECT_FALSE(window_frame::parse_saved_frame(R"({"main": )" + deep + "}"));
  EXPECT_FALSE(window_frame::parse_saved_frame(std::string(2 * depth, '{')));
}

TEST_F(PlaceMainWindow, SavedFrameIsRestored) {
  save(R"({"x":100,"y":50,"width":1280,"height":820})");
  EXPECT_EQ(place(one(kFullHd)), (Commands{"set_inner_size 1280x820", "set_outer_position 100,50", "show", "set_focus"}));
}

TEST_F(PlaceMainWindow, ProbeSixteenPixelsAboveIsFoundSeventeenIsNot) {
  save(R"({"x":100,"y":-16,"width":1280,"height":820})");
  EXPECT_EQ(place(one(kFullHd)), (Commands{"set_inner_size 1280x820", "set_outer_position 100,0", "show", "set_focus"}));
}

TEST_F(PlaceMainWindow, SeventeenPixelsAboveFallsBackToTheDefault) {
  save(R"({"x":100,"y":-17,"width":1280,"height":820})");
  EXPECT_EQ(place(one(kFullHd)), (Commands{"set_inner_size 1280x820", "set_outer_position 320,110", "show", "set_focus"}));
}

TEST_F(PlaceMainWindow, OversizedFrameIsShrunkAndMovedIntoTheWorkArea) {
  save(R"({"x":-50,"y":-10,"width":3000,"height":2000})");
  EXPECT_EQ(place(one(kFullHd)), (Commands{"set_inner_size 1920x1040", "set_outer_position 0,0", "show", "set_focus"}));
}

TEST_F(PlaceMainWindow, FrameHangingOffTheRightIsMovedLeft) {
  save(R"({"x":1500,"y":100,"width":800,"height":600})");
  EXPECT_EQ(place(one(kFullHd)), (Commands{"set_inner_size 800x600", "set_outer_position 1120,100", "show", "set_focus"}));
}

TEST_F(PlaceMainWindow, MaximizedWithStackedMonitorsUsesTheFirstHorizontalMatch) {
  // Upper monitor first in the list; the saved frame lies on the lower one.
  const skiff::Monitor upper{"upper", 0, -1440, 2560, 1400, 1.5};
  const skiff::Monitor lower{"lower", 0, 0, 1920, 1040, 1.0};
  save(R"({"x":-8,"y":-8,"prev_x":200,"prev_y":100,"width":1000,"height":700,"maximized":true})");
  EXPECT_EQ(place({{upper, lower}, lower, upper}),
            (Commands{"set_inner_size 1920x1190", "set_outer_position 320,-1335", "maximize", "show", "set_focus"}));
}

TEST_F(PlaceMainWindow, FallbackChainCurrentPrimaryNone) {
  const skiff::Monitor primary{"p", 0, 0, 1366, 728, 1.0};
  skiff::testing::FakeMonitors monitors;
  monitors.fail_available = true;
  monitors.fail_current = true;
  monitors.primary = primary;
  save(R"({"x":100,"y":50,"width":1280,"height":820})");
  EXPECT_EQ(place(monitors), (Commands{"set_inner_size 1161x640", "set_outer_position 103,44", "show", "set_focus"}));
}

TEST_F(PlaceMainWindow, NoMonitorAtAllOnlyShowsAndFocuses) {
  skiff::testing::FakeMonitors monitors;
  monitors.fail_primary = true;
  EXPECT_EQ(place(monitors), (Commands{"show", "set_focus"}));
}

// Without positions (Wayland) the file's "x" and "y" say nothing about the
// monitor: a size left on a second, larger monitor is kept, clamped only by
// the largest work area, and no position is given.
TEST_F(PlaceMainWindow, WithoutPositionsTheSavedSizeIsKeptForTheLargestMonitor) {
  const skiff::Monitor laptop{"laptop", 0, 0, 1280, 720, 1.0};
  const skiff::Monitor large{"large", 1280, 0, 2560, 1440, 1.0};
  const skiff::testing::FakeMonitors two{{laptop, large}, laptop, laptop};
  struct Case {
    const char* name;
    std::string record;
    Commands expected;
  };
  const Case cases[] = {
      {"a size of the large monitor", R"({"x":0,"y":0,"width":2196,"height":1173})",
       {"set_inner_size 2196x1173", "show", "set_focus"}},
      {"larger than any monitor", R"({"x":0,"y":0,"width":4000,"height":3000})",
       {"set_inner_size 2560x1440", "show", "set_focus"}},
      {"a position no monitor holds", R"({"x":-9000,"y":-9000,"width":1000,"height":700})",
       {"set_inner_size 1000x700", "show", "set_focus"}},
      {"maximized", R"({"x":0,"y":0,"prev_x":0,"prev_y":0,"width":2196,"height":1173,"maximized":true})",
       {"set_inner_size 1280x820", "maximize", "show", "set_focus"}},
      {"no file", "", {"set_inner_size 1088x640", "show", "set_focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(config_home_);
    auto app = skiff::testing::make_test_app();  // a start of its own for each case
    ASSERT_TRUE(app) << app.error();
    app_.reset();
    app_.emplace(std::move(*app));
    if (!c.record.empty()) save(c.record);
    EXPECT_EQ(place(two, /*position_known=*/false), c.expected);
  }
}

TEST(MonitorOfSavedFrame, ScaledProbeDepth) {
  const std::vector<window_frame::MonitorArea> monitors{{0, 0, 1920, 1040, 2.0}};
  // 16 x 2 = 32 pixels below the top edge must lie in the area.
  EXPECT_TRUE(window_frame::monitor_of_saved_frame({0, -32, 100, 100, false}, monitors));
  EXPECT_FALSE(window_frame::monitor_of_saved_frame({0, -33, 100, 100, false}, monitors));
  // A scale below 1 counts as 1; the right edge is outside.
  const std::vector<window_frame::MonitorArea> small{{0, 0, 1920, 1040, 0.5}};
  EXPECT_TRUE(window_frame::monitor_of_saved_frame({0, -16, 100, 100, false}, small));
  EXPECT_FALSE(window_frame::monitor_of_saved_frame({1870, 0, 100, 100, false}, small));
  EXPECT_TRUE(window_frame::monitor_of_saved_frame({1869, 0, 100, 100, false}, small));
  // A huge scale saturates instead of overflowing.
  const std::vector<window_frame::MonitorArea> huge{{0, 0, 1920, 1040, 1e300}};
  EXPECT_FALSE(window_frame::monitor_of_saved_frame({0, std::numeric_limits<std::int32_t>::max(), 1, 1, false}, huge));
}

}  // namespace
