// The window-state plugin on the fake runtime: read once at build, follow
// the window, write only at the exit event.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/startup_context.h"
#include "skiff/plugins/window_state/window_state.h"
#include "skiff/plugins/window_state/window_state_record.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"
#include "../base/special_files.h"
#include "temp_folder.h"

namespace skiff::plugins::window_state {
namespace {

constexpr StateFlags kTracked = StateFlags::Size | StateFlags::Position | StateFlags::Maximized;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct WindowStateApp : ::testing::Test {
  void build(Builder builder = Builder().with_filename("window-state-v2.json").with_state_flags(kTracked).skip_initial_state("main")) {
    auto built = skiff::testing::make_test_app({.plugins = {builder.build()}});
    ASSERT_TRUE(built) << built.error();
    app.emplace(std::move(*built));
  }

  std::filesystem::path folder() const { return config_home.path() / app->handle().identifier(); }
  std::filesystem::path file() const { return folder() / "window-state-v2.json"; }

  void write_saved(const WindowStateRecords& records) {
    // The identifier is the built-in one; build once to learn the folder.
    std::filesystem::create_directories(config_home.path() / identifier());
    std::ofstream(config_home.path() / identifier() / "window-state-v2.json") << format_state_file(records);
  }

  static std::string identifier() { return skiff::testing::test_context().config.appIdentifier; }

  // The frame the window shows when it is next looked at.
  static void show_frame(skiff::testing::FakeWindow& window, PhysicalSize size, PhysicalPosition position,
                         bool maximized = false) {
    auto state = window.state();
    state.maximized = maximized;
    state.inner_size = size;
    state.outer_position = position;
    window.set_state(state);
  }

  std::shared_ptr<skiff::testing::FakeWindow> open_window(const std::string& label) {
    auto window = WebviewWindowBuilder(app->handle(), label, *base::Url::parse("https://console.test/")).build();
    EXPECT_TRUE(window) << window.error();
    return app->runtime->window(label);
  }

  test::TempFolder config_home;
  test::EnvOverride env{"XDG_CONFIG_HOME", config_home.path().string()};
  std::optional<skiff::testing::TestApp> app;
};

TEST_F(WindowStateApp, RecordsMovesResizesAndWritesAtTheExitEvent) {
  build();
  auto window = open_window("main");
  ASSERT_NE(window, nullptr);
  app->runtime->fire_window_event("main", WindowMoved{{320, 110}});
  app->runtime->fire_window_event("main", WindowMoved{{400, 150}});
  app->runtime->fire_window_event("main", WindowResized{{1280, 820}});
  show_frame(*window, {1280, 820}, {400, 150});
  EXPECT_FALSE(std::filesystem::exists(file()));

  skiff::testing::run_test_app(*app);
  EXPECT_EQ(read_text(file()), format_state_file({{"main", {1280, 820, 400, 150, 320, 110, false, true, true, false}}}));
}

TEST_F(WindowStateApp, TheSavedMaximizedStateKeepsThePreviousFrame) {
  build();
  auto window = open_window("main");
  app->runtime->fire_window_event("main", WindowMoved{{100, 50}});
  app->runtime->fire_window_event("main", WindowResized{{1000, 700}});
  show_frame(*window, {1920, 1040}, {0, 0}, true);
  app->runtime->fire_window_event("main", WindowMoved{{0, 0}});
  app->runtime->fire_window_event("main", WindowResized{{1920, 1040}});
  skiff::testing::run_test_app(*app);
  const auto records = parse_state_file(read_text(file()));
  ASSERT_EQ(records.count("main"), 1u);
  EXPECT_EQ(records.at("main"), (WindowStateRecord{1000, 700, 0, 0, 100, 50, true, true, true, false}));
}

// The order xfwm4 reports a maximize in: the maximized size, then the state.
TEST_F(WindowStateApp, AMaximizedSizeReportedBeforeTheStateIsNotSaved) {
  build();
  auto window = open_window("main");
  app->runtime->fire_window_event("main", WindowMoved{{100, 50}});
  app->runtime->fire_window_event("main", WindowResized{{1000, 700}});
  app->runtime->fire_window_event("main", WindowResized{{1920, 1056}});
  show_frame(*window, {1920, 1056}, {0, 0}, true);
  app->runtime->fire_window_event("main", WindowCloseRequested{});
  skiff::testing::run_test_app(*app);
  const auto records = parse_state_file(read_text(file()));
  ASSERT_EQ(records.count("main"), 1u);
  EXPECT_EQ(records.at("main").width, 1000u);
  EXPECT_EQ(records.at("main").height, 700u);
  EXPECT_TRUE(records.at("main").maximized);
}

TEST_F(WindowStateApp, LeavesSkippedWindowsWhereTheyAreAndRestoresOthers) {
  write_saved({{"main", {1111, 777, 10, 20, 0, 0, true, true, true, false}},
               {"other", {640, 480, 30, 40, 0, 0, false, true, true, false}}});
  build();
  auto main_window = open_window("main");
  auto other = open_window("other");
  EXPECT_TRUE(main_window->commands().empty()) << main_window->commands().front();
  EXPECT_EQ(other->commands(), (std::vector<std::string>{"set_inner_size 640x480", "set_outer_position 30,40"}));
}

TEST_F(WindowStateApp, KeepsTheLoadedRecordOfAWindowAndItsUntrackedFields) {
  write_saved({{"main", {1111, 777, 10, 20, 5, 6, false, false, false, true}}});
  build();
  auto window = open_window("main");
  show_frame(*window, {1111, 777}, {10, 20});
  skiff::testing::run_test_app(*app);
  EXPECT_EQ(parse_state_file(read_text(file())).at("main"), (WindowStateRecord{1111, 777, 10, 20, 5, 6, false, false, false, true}));
}

// Where the platform does not tell positions (Wayland), closing and the save
// take the size over and keep the position the file held.
TEST_F(WindowStateApp, APositionThePlatformDoesNotTellKeepsTheSavedOne) {
  write_saved({{"main", {1000, 700, 1500, 40, 1400, 30, false, true, true, false}}});
  build();
  auto window = open_window("main");
  auto state = window->state();
  state.inner_size = {2196, 1173};
  state.outer_position.reset();
  window->set_state(state);
  app->runtime->fire_window_event("main", WindowResized{{2196, 1173}});
  app->runtime->fire_window_event("main", WindowCloseRequested{});
  skiff::testing::run_test_app(*app);
  EXPECT_EQ(parse_state_file(read_text(file())).at("main"),
            (WindowStateRecord{2196, 1173, 1500, 40, 1400, 30, false, true, true, false}));
}

TEST_F(WindowStateApp, ABadFileMeansNoRecordsAndIsReplacedAtExit) {
  std::filesystem::create_directories(config_home.path() / identifier());
  std::ofstream(config_home.path() / identifier() / "window-state-v2.json") << R"({"main": {"width": 1.5}})";
  build();
  auto window = open_window("other");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->commands().empty());
  show_frame(*window, {800, 600}, {7, 8});
  skiff::testing::run_test_app(*app);
  EXPECT_EQ(read_text(file()), format_state_file({{"other", {800, 600, 7, 8, 0, 0, false, true, true, false}}}));
}

// A FIFO in the file's place used to block the build for ever, a link to
// /dev/zero to be read without end; both count as no file.
TEST_F(WindowStateApp, ANonRegularFileMeansNoRecords) {
  std::filesystem::create_directories(config_home.path() / identifier());
  for (const auto kind : {test_files::Special::Fifo, test_files::Special::LinkToDevZero}) {
    SCOPED_TRACE(test_files::special_name(kind));
    const auto path = config_home.path() / identifier() / "window-state-v2.json";
    ASSERT_TRUE(test_files::make_special(kind, path));
    build(Builder().with_filename("window-state-v2.json").with_state_flags(kTracked));
    auto window = open_window("main");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->commands().empty());
    app.reset();
    std::filesystem::remove(path);
  }
}

TEST_F(WindowStateApp, DeniedWindowsAreNeitherRecordedNorRestored) {
  write_saved({{"secret", {640, 480, 30, 40, 0, 0, false, true, true, false}}});
  build(Builder().with_filename("window-state-v2.json").with_state_flags(kTracked).with_denylist({"secret"}));
  auto window = open_window("secret");
  EXPECT_TRUE(window->commands().empty());
  skiff::testing::run_test_app(*app);
  // The loaded record stays as it was; the denied window adds nothing.
  EXPECT_EQ(parse_state_file(read_text(file())).at("secret"), (WindowStateRecord{640, 480, 30, 40, 0, 0, false, true, true, false}));
}

TEST_F(WindowStateApp, WithoutAnyRecordTheFileIsTheEmptyObject) {
  build();
  skiff::testing::run_test_app(*app);
  EXPECT_EQ(read_text(file()), "{}");
}

}  // namespace
}  // namespace skiff::plugins::window_state
