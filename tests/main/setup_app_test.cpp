// The setup step's order, optional threads and failures (production variant).
#include <gtest/gtest.h>

#include <fstream>

#include "main/setup_app.h"
#include "mirva/deployment.h"
#include "setup_fixture.h"
#include "shell/deep_link.h"
#include "skiff/plugins/deep_link/deep_link.h"
#include "skiff/testing/test_app.h"
#include "update/install.h"
#include "update/pending_update.h"

namespace {

using main_test::IsolatedUser;
using main_test::RecordingSpawner;

const std::string kOrigin = std::string("https://") + mirva::deployment::kConsoleHost;

skiff::testing::TestApp make_app(std::vector<std::string> args = {"mirva-desk"}) {
  skiff::testing::TestAppOptions options;
  options.plugins = {skiff::plugins::deep_link::init()};
  options.args = std::move(args);
  auto app = skiff::testing::make_test_app(std::move(options));
  EXPECT_TRUE(app) << app.error();
  return std::move(*app);
}

TEST(SetupApp, BuildsTrayStatesAndPlacedWindow) {
  IsolatedUser user;
  auto app = make_app();
  auto spawner = std::make_shared<RecordingSpawner>();
  ASSERT_TRUE(mirva::setup_app(app.handle(), "Mirva Rizi", main_test::recording_services(spawner)));

  ASSERT_EQ(app.runtime->trays().size(), 1u);
  EXPECT_TRUE(app.handle().try_state<update::PendingUpdate>());
  EXPECT_FALSE(app.handle().try_state<update::PendingUpdate>()->has_update());
  EXPECT_TRUE(app.handle().try_state<shell::LastDeepLink>());
  auto window = app.runtime->window("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->options().url.href(), kOrigin + "/");
  EXPECT_EQ(window->options().title, "Mirva Rizi");
  EXPECT_FALSE(window->options().visible);
  const auto commands = window->commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
            (std::vector<std::string>{"show", "set_focus"}));
  // The production variant starts the update thread; no developer script.
  EXPECT_EQ(spawner->bodies.size(), 1u);
}

TEST(SetupApp, ResumeRecordOpensTheSavedPage) {
  IsolatedUser user;
  auto app = make_app();
  const auto record = update::resume_record_path(app.handle());
  ASSERT_TRUE(record);
  std::filesystem::create_directories(record->parent_path());
  std::ofstream(*record) << "{\"at\":1699999999,\"path\":\"/projects/7?tab=logs\"}";
  ASSERT_TRUE(mirva::setup_app(app.handle(), "M", main_test::recording_services(std::make_shared<RecordingSpawner>())));
  EXPECT_EQ(app.runtime->window("main")->options().url.href(), kOrigin + "/projects/7?tab=logs");
  EXPECT_FALSE(std::filesystem::exists(*record));
}

struct ThreadCase {
  const char* name;
  std::optional<std::string> eval_js;
  std::optional<std::string> no_update;
  std::size_t threads;
};

class SetupThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(SetupThreads, StartConditions) {
  IsolatedUser user;
  if (GetParam().eval_js) user.set("MIRVA_ZURE_EVAL_JS", *GetParam().eval_js);
  if (GetParam().no_update) user.set("MIRVA_ZURE_NO_UPDATE", *GetParam().no_update);
  auto app = make_app();
  auto spawner = std::make_shared<RecordingSpawner>();
  ASSERT_TRUE(mirva::setup_app(app.handle(), "M", main_test::recording_services(spawner)));
  EXPECT_EQ(spawner->bodies.size(), GetParam().threads);
}

INSTANTIATE_TEST_SUITE_P(Table, SetupThreads,
                         ::testing::Values(ThreadCase{"NothingSet", std::nullopt, std::nullopt, 1},
                                           ThreadCase{"NoUpdateEmpty", std::nullopt, "", 0},
                                           ThreadCase{"NoUpdateAnyValue", std::nullopt, "0", 0},
                                           ThreadCase{"NoUpdateNotUnicode", std::nullopt, "\xFF", 1},
                                           ThreadCase{"EvalScript", "1+1", "1", 1},
                                           ThreadCase{"EvalEmptyScript", "", "1", 1},
                                           ThreadCase{"EvalNotUnicode", "\xFF", "1", 0},
                                           ThreadCase{"Both", "1+1", std::nullopt, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetupApp, DeveloperScriptRunsOnItsThreadAfterTheDelay) {
  IsolatedUser user;
  user.set("MIRVA_ZURE_EVAL_JS", "window.x=1");
  user.set("MIRVA_ZURE_NO_UPDATE", "");
  user.set("MIRVA_ZURE_EVAL_DELAY", "2");
  auto app = make_app();
  auto spawner = std::make_shared<RecordingSpawner>();
  std::vector<std::uint64_t> slept;
  mirva::SetupServices services{spawner, [&](std::uint64_t s) { slept.push_back(s); }, [] { return std::uint64_t{0}; }};
  ASSERT_TRUE(mirva::setup_app(app.handle(), "M", services));
  ASSERT_EQ(spawner->bodies.size(), 1u);
  EXPECT_TRUE(app.runtime->window("main")->evaluated_scripts().empty());
  spawner->bodies[0]();
  EXPECT_EQ(slept, std::vector<std::uint64_t>{2});
  EXPECT_EQ(app.runtime->window("main")->evaluated_scripts(), std::vector<std::string>{"window.x=1"});
}

TEST(SetupApp, StartLinkIsHandledAtTheEnd) {
  IsolatedUser user;
  user.set("MIRVA_ZURE_NO_UPDATE", "");
  auto app = make_app({"mirva-desk", "dodovuzov://auth?error=denied"});
  ASSERT_TRUE(mirva::setup_app(app.handle(), "M", main_test::recording_services(std::make_shared<RecordingSpawner>())));
  EXPECT_EQ(app.runtime->window("main")->navigations(), std::vector<std::string>{kOrigin + "/login?app_login=cancel"});
  EXPECT_EQ(app.handle().try_state<shell::LastDeepLink>()->link, "dodovuzov://auth?error=denied");
}

TEST(SetupApp, ForwardedLinkAfterSetupReachesTheHandler) {
  IsolatedUser user;
  user.set("MIRVA_ZURE_NO_UPDATE", "");
  auto app = make_app();
  ASSERT_TRUE(mirva::setup_app(app.handle(), "M", main_test::recording_services(std::make_shared<RecordingSpawner>())));
  ASSERT_TRUE(app.handle().emit(skiff::plugins::deep_link::kNewUrlEvent, "[\"dodovuzov://auth?error=\"]"));
  EXPECT_EQ(app.runtime->window("main")->navigations(), std::vector<std::string>{kOrigin + "/login?app_login=cancel"});
}

TEST(SetupApp, TrayFailureEndsSetupBeforeAnythingElse) {
  IsolatedUser user;
  auto app = make_app();
  app.runtime->fail_tray_creation("tray refused");
  auto spawner = std::make_shared<RecordingSpawner>();
  auto result = mirva::setup_app(app.handle(), "M", main_test::recording_services(spawner));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "tray refused");
  EXPECT_FALSE(app.handle().try_state<update::PendingUpdate>());
  EXPECT_FALSE(app.runtime->window("main"));
}

TEST(SetupApp, WindowFailureAfterTheRecordWasConsumed) {
  IsolatedUser user;
  auto app = make_app();
  const auto record = *update::resume_record_path(app.handle());
  std::filesystem::create_directories(record.parent_path());
  std::ofstream(record) << "{\"at\":1,\"path\":\"/a\"}";
  app.runtime->fail_window_creation("no webview");
  auto spawner = std::make_shared<RecordingSpawner>();
  auto result = mirva::setup_app(app.handle(), "M", main_test::recording_services(spawner));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no webview");
  EXPECT_EQ(app.runtime->trays().size(), 1u);
  EXPECT_TRUE(app.handle().try_state<update::PendingUpdate>());
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_FALSE(app.handle().try_state<shell::LastDeepLink>());
  EXPECT_TRUE(spawner->bodies.empty());
}

TEST(SetupApp, StartUrlThatIsNotAUrlIsAnError) {
  IsolatedUser user;
  user.set("MIRVA_ZURE_URL", "");
  auto app = make_app();
  auto result = mirva::setup_app(app.handle(), "M", main_test::recording_services(std::make_shared<RecordingSpawner>()));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("the start URL \"\" is not an absolute URL: ")) << result.error();
  EXPECT_FALSE(app.runtime->window("main"));
}

TEST(SetupAppDeath, RefusedThreadIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        IsolatedUser user;
        auto app = make_app();
        auto spawner = std::make_shared<RecordingSpawner>();
        spawner->refuse = true;
        (void)mirva::setup_app(app.handle(), "M", main_test::recording_services(spawner));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101), "failed to spawn thread: Resource temporarily unavailable");
}

}  // namespace
