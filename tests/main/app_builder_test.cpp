// The application builder: plugin order per variant, the menu listener and
// the setup hook, run on skiff's test double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/builtin_config.h"
#include "main/app_main.h"
#include "setup_fixture.h"
#include "skiff/testing/fake_runtime.h"
#include "skiff/testing/test_app.h"

namespace {

using main_test::IsolatedUser;
using main_test::RecordingSpawner;

std::vector<std::string> plugin_names(const skiff::AppHandle& app) {
  std::vector<std::string> names;
  for (const auto& plugin : app.plugins()) names.emplace_back(plugin->name());
  return names;
}

TEST(AppBuilder, PluginOrderPerVariant) {
  IsolatedUser user;
  {
    auto runtime = std::make_shared<skiff::testing::FakeRuntime>();
    auto builder = mirva::make_app_builder(runtime, mirva::AppVariant::Production, "Mirva Rizi",
                                           main_test::recording_services(std::make_shared<RecordingSpawner>()));
    auto app = builder.build(skiff::testing::test_context(), {"mirva-desk"});
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(plugin_names(app->handle()), (std::vector<std::string>{"updater", "single-instance", "deep-link",
                                                                     "opener", "window-state", "notification"}));
    app->handle().cleanup_before_exit();
  }
  {
    auto runtime = std::make_shared<skiff::testing::FakeRuntime>();
    auto builder = mirva::make_app_builder(runtime, mirva::AppVariant::Development, "Mirva Rizi",
                                           main_test::recording_services(std::make_shared<RecordingSpawner>()));
    auto app = builder.build(skiff::testing::test_context(), {"mirva-desk"});
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(plugin_names(app->handle()),
              (std::vector<std::string>{"single-instance", "deep-link", "opener", "window-state", "notification"}));
    app->handle().cleanup_before_exit();
  }
}

TEST(AppBuilder, VariantRuleAndProductName) {
  EXPECT_TRUE(config::is_dev_variant("desk.mirva.rizi.dev"));
  EXPECT_FALSE(config::is_dev_variant("desk.mirva.rizi.DEV"));
  EXPECT_FALSE(config::is_dev_variant("dev"));
  config::BuiltinConfig record = config::make_builtin_config();
  record.productName = "Produkt";
  EXPECT_EQ(mirva::product_name_of(record), "Produkt");
  record.productName.reset();
  EXPECT_EQ(mirva::product_name_of(record), "Mirva Rizi");
  EXPECT_EQ(static_cast<std::uint32_t>(mirva::STATE_FLAGS), 7u);
}

TEST(AppBuilder, SetupRunsWhenTheLoopIsReadyAndMenuClicksRunTwice) {
  IsolatedUser user;
  user.set("MIRVA_ZURE_NO_UPDATE", "");
  auto runtime = std::make_shared<skiff::testing::FakeRuntime>();
  auto spawner = std::make_shared<RecordingSpawner>();
  auto builder = mirva::make_app_builder(runtime, mirva::AppVariant::Production, "Produkt",
                                         main_test::recording_services(spawner));
  auto app = builder.build(skiff::testing::test_context(), {"mirva-desk"});
  ASSERT_TRUE(app) << app.error();
  EXPECT_FALSE(runtime->window("main"));
  // Runs after the setup hook, while the loop still runs.
  std::size_t before = 0;
  std::size_t after = 0;
  bool clicked = false;
  runtime->post([&] {
    auto window = runtime->window("main");
    if (!window) return;
    before = window->commands().size();
    clicked = runtime->fire_menu_click("mirva-open");
    after = window->commands().size();
  });
  app->run_return([](const skiff::AppHandle&, const skiff::RunEvent&) {});

  auto window = runtime->window("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->options().title, "Produkt");
  ASSERT_TRUE(clicked);
  // Once for the builder's listener and once for the tray's.
  EXPECT_EQ(after, before + 6);
}

}  // namespace

namespace {

struct BadSection {
  std::string plugin;
  std::string member;  // replaced in the plugin's section
  nlohmann::json value;
  std::string report;
};

class AppBuilderDeath : public ::testing::TestWithParam<BadSection> {};

// A section that does not fit its plugin stops the start, and the report
// names the section.
TEST_P(AppBuilderDeath, BuildFailureStopsWithTheStartFailureReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const BadSection& bad = GetParam();
  EXPECT_EXIT(
      {
        IsolatedUser user;
        auto context = skiff::testing::test_context();
        context.config.plugins[bad.plugin][bad.member] = bad.value;
        auto builder = mirva::make_app_builder(std::make_shared<skiff::testing::FakeRuntime>(),
                                               mirva::AppVariant::Production, "M",
                                               main_test::recording_services(std::make_shared<RecordingSpawner>()));
        mirva::build_and_run(std::move(builder), std::move(context), {"mirva-desk"});
      },
      ::testing::ExitedWithCode(101), ::testing::HasSubstr(bad.report));
}

INSTANTIATE_TEST_SUITE_P(
    Sections, AppBuilderDeath,
    ::testing::Values(
        BadSection{"updater", "endpoints", nlohmann::json::array({"http://updates.example/latest.json"}),
                   "미르바 데스크를 실행하지 못했어요: plugins.updater: The configured updater endpoint must use a "
                   "secure protocol like `https`.\n"},
        BadSection{"deep-link", "desktop", {{"schemes", "dodovuzov"}},
                   "미르바 데스크를 실행하지 못했어요: plugins.deep-link: invalid deep-link config: `schemes` must be a "
                   "list of strings\n"}),
    [](const auto& info) { return info.index == 0 ? std::string("Updater") : std::string("DeepLink"); });

}  // namespace

namespace {

TEST(AppBuilderDeath, SecondStartEndsDuringTheBuildWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  IsolatedUser user;
  auto first_runtime = std::make_shared<skiff::testing::FakeRuntime>();
  auto first = mirva::make_app_builder(first_runtime, mirva::AppVariant::Development, "M",
                                       main_test::recording_services(std::make_shared<RecordingSpawner>()))
                   .build(skiff::testing::test_context(), {"mirva-desk"});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EXIT(
      {
        auto runtime = std::make_shared<skiff::testing::FakeRuntime>();
        auto second = mirva::make_app_builder(runtime, mirva::AppVariant::Development, "M",
                                              main_test::recording_services(std::make_shared<RecordingSpawner>()))
                          .build(skiff::testing::test_context(), {"mirva-desk"});
        // Not reached: the hand-over ends the process inside the build.
        std::_Exit(runtime->trays().empty() && !second ? 3 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  first->handle().cleanup_before_exit();
}

}  // namespace
