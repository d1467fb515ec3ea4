// The tray menu, its icon and the menu actions.
#include <gtest/gtest.h>

#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/tray.h"
#include "shell_fixture.h"

namespace {

using shell_test::EnvGuard;

std::vector<std::string> labels(const skiff::Menu& menu) {
  std::vector<std::string> out;
  for (const auto& entry : menu.entries) {
    if (const auto* item = std::get_if<skiff::MenuItem>(&entry)) {
      out.push_back(item->id + "=" + item->label + (item->enabled ? "" : " (disabled)"));
    } else {
      out.push_back("---");
    }
  }
  return out;
}

// The labels carry the product name given; the tooltip is the package
// details' name, and the icon a copy of the default window icon.
TEST(BuildTray, MenuTooltipAndIcon) {
  auto app = shell_test::make_app();
  ASSERT_TRUE(shell::build_tray(app.handle(), "Produkt"));
  const auto trays = app.runtime->trays();
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0].id, "mirva-tray");
  EXPECT_EQ(trays[0].tooltip, "Mirva Rizi");
  ASSERT_TRUE(trays[0].menu);
  EXPECT_EQ(labels(*trays[0].menu), (std::vector<std::string>{"mirva-open=Produkt 열기", "---",
                                                               "mirva-logout=로그아웃", "---",
                                                               "mirva-quit=Produkt 종료"}));
  ASSERT_TRUE(trays[0].icon);
  EXPECT_EQ(trays[0].icon->width, 32u);
  EXPECT_EQ(trays[0].icon->height, 32u);
  EXPECT_EQ(trays[0].icon->rgba.size(), 32u * 32u * 4u);

  skiff::testing::TestAppOptions options;
  options.edit_context = [](config::StartupContext& context) {
    context.packageDetails.name = "Paket";
    context.defaultWindowIcon.reset();
  };
  auto renamed = std::move(*skiff::testing::make_test_app(std::move(options)));
  ASSERT_TRUE(shell::build_tray(renamed.handle(), "Mirva Rizi"));
  EXPECT_EQ(renamed.runtime->trays()[0].tooltip, "Paket");
  EXPECT_FALSE(renamed.runtime->trays()[0].icon);
}

TEST(BuildTray, EmptyProductNameAndTrayFailure) {
  auto app = shell_test::make_app();
  ASSERT_TRUE(shell::build_tray(app.handle(), ""));
  EXPECT_EQ(labels(*app.runtime->trays()[0].menu)[0], "mirva-open= 열기");

  auto failing = shell_test::make_app();
  failing.runtime->fail_tray_creation("no tray host");
  auto built = shell::build_tray(failing.handle(), "Mirva Rizi");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "no tray host");
}

TEST(MenuActions, OpenAndLogoutRunForBothListeners) {
  EnvGuard env;
  env.set("MIRVA_ZURE_URL", "https://console.test:8443/app/");
  skiff::testing::TestAppOptions options;
  options.menu_listeners.push_back(shell::forward_menu_event);
  auto app = std::move(*skiff::testing::make_test_app(std::move(options)));
  ASSERT_TRUE(shell::build_tray(app.handle(), "Mirva Rizi"));
  auto window = shell_test::add_main_window(app);

  ASSERT_TRUE(app.runtime->fire_menu_click("mirva-open"));
  EXPECT_EQ(window->commands(),
            (std::vector<std::string>{"show", "unminimize", "set_focus", "show", "unminimize", "set_focus"}));

  ASSERT_TRUE(app.runtime->fire_menu_click("mirva-logout"));
  EXPECT_EQ(window->navigations(),
            (std::vector<std::string>{"https://console.test:8443/logout", "https://console.test:8443/logout"}));
}

TEST(MenuActions, LogoutWithOpaqueOriginOnlyShowsTheWindow) {
  EnvGuard env;
  env.set("MIRVA_ZURE_URL", "file:///srv/console/index.html");
  auto app = shell_test::make_app();
  auto window = shell_test::add_main_window(app);
  shell::handle_menu_event(app.handle(), "mirva-logout");
  EXPECT_TRUE(window->navigations().empty());
  EXPECT_EQ(window->commands(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}

TEST(MenuActions, UnknownIdsDoNothing) {
  auto app = shell_test::make_app();
  auto window = shell_test::add_main_window(app);
  for (const char* id : {"mirva-open-x", "MIRVA-OPEN", "", "mirva-tray"}) shell::handle_menu_event(app.handle(), id);
  EXPECT_TRUE(window->commands().empty());
  EXPECT_FALSE(app.runtime->quit_code());
}

TEST(MenuActions, QuitRequestsExitZero) {
  skiff::testing::TestAppOptions options;
  options.setup = [](const skiff::AppHandle& handle) -> skiff::Result<void> {
    shell::handle_menu_event(handle, "mirva-quit");
    return {};
  };
  auto quitting = std::move(*skiff::testing::make_test_app(std::move(options)));
  EXPECT_EQ(skiff::testing::run_test_app(quitting), 0);
}

TEST(MenuActionsDeath, QuitWhenTheLoopIsGoneCleansUpAndExitsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto app = shell_test::make_app();
        app.runtime->close_loop();
        shell::handle_menu_event(app.handle(), "mirva-quit");
        std::_Exit(7);  // not reached when the fallback ends the process
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
