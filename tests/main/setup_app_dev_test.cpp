// The setup step in the development variant: no update thread, dev console.
#include <gtest/gtest.h>

#include "main/setup_app.h"
#include "mirva/deployment.h"
#include "setup_fixture.h"
#include "shell/main_window.h"
#include "skiff/plugins/deep_link/deep_link.h"
#include "skiff/testing/test_app.h"

namespace {

TEST(SetupAppDev, NoUpdateThreadWhateverTheVariableSays) {
  for (bool no_update_set : {false, true}) {
    main_test::IsolatedUser user;
    if (no_update_set) user.set("MIRVA_ZURE_NO_UPDATE", "1");
    skiff::testing::TestAppOptions options;
    options.plugins = {skiff::plugins::deep_link::init()};
    auto app = skiff::testing::make_test_app(std::move(options));
    ASSERT_TRUE(app) << app.error();
    auto spawner = std::make_shared<main_test::RecordingSpawner>();
    ASSERT_TRUE(mirva::setup_app(app->handle(), "M", main_test::recording_services(spawner)));
    EXPECT_TRUE(spawner->bodies.empty());
    auto window = app->runtime->window("main");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->options().url.href(), std::string("https://") + mirva::deployment::kDevConsoleHost + "/");
    EXPECT_EQ(window->options().main_frame_scripts,
              std::vector<std::string>{"window.__mirvaAppVariant='dev';" + std::string(shell::page_script())});
  }
}

}  // namespace
