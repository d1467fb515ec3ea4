// The main window's options, script and hooks.
#include <gtest/gtest.h>

#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/main_window.h"
#include "shell_fixture.h"
#include "skiff/plugins/opener/default_handler_launcher.h"
#include "skiff/plugins/opener/opener.h"

namespace {

class RecordingSpawner : public shell::ThreadSpawner {
 public:
  std::expected<void, std::string> spawn_detached(std::function<void()>) override {
    ++spawned;
    return {};
  }
  int spawned = 0;
};

TEST(MainWindow, OptionsScriptAndUserAgent) {
  auto app = shell_test::make_app();
  auto spawner = std::make_shared<RecordingSpawner>();
  auto built = shell::create_main_window(app.handle(), *base::Url::parse("https://console.test/p"), "Mirva Rizi", spawner);
  ASSERT_TRUE(built) << built.error();
  auto window = app.runtime->window("main");
  ASSERT_TRUE(window);
  const auto& o = window->options();
  EXPECT_EQ(o.label, "main");
  EXPECT_EQ(o.url.href(), "https://console.test/p");
  EXPECT_EQ(o.title, "Mirva Rizi");
  EXPECT_EQ(o.inner_size.width, 1280);
  EXPECT_EQ(o.inner_size.height, 820);
  ASSERT_TRUE(o.min_inner_size);
  EXPECT_EQ(o.min_inner_size->width, 960);
  EXPECT_EQ(o.min_inner_size->height, 640);
  EXPECT_FALSE(o.visible);
  EXPECT_FALSE(o.maximized);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_TRUE(o.centered);
  EXPECT_EQ(o.user_agent, std::string(shell::USER_AGENT));
  EXPECT_EQ(shell::USER_AGENT.size(), 133u);
  EXPECT_TRUE(shell::USER_AGENT.ends_with("DodovUzov/0.2.2"));
  // Production: the page script alone, as the last document-start script.
  ASSERT_EQ(o.main_frame_scripts.size(), 1u);
  EXPECT_EQ(o.main_frame_scripts[0], shell::page_script());
  EXPECT_EQ(window->document_start_scripts().back(), shell::page_script());
  EXPECT_TRUE(shell::page_script().find("window.__mirvaNativeGoogleLogin = 2") != std::string_view::npos);
  EXPECT_TRUE(shell::page_script().find("data-skiff-drag-region") != std::string_view::npos);
}

TEST(MainWindow, HooksRefuseNewWindowsAndHandleTheTwoConsoleAddresses) {
  shell_test::EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  auto launcher = std::make_shared<skiff::plugins::opener::RecordingLauncher>();
  auto app = shell_test::make_app({skiff::plugins::opener::init(launcher)});
  auto spawner = std::make_shared<RecordingSpawner>();
  ASSERT_TRUE(shell::create_main_window(app.handle(), *base::Url::parse("https://console.test/"), "M", spawner));
  const std::string console = std::string("https://") + mirva::deployment::kConsoleHost;

  EXPECT_EQ(app.runtime->fire_new_window("main", *base::Url::parse("https://x.example/")), skiff::NewWindowResponse::Deny);
  EXPECT_TRUE(app.runtime->fire_navigation("main", *base::Url::parse(console + "/projects")));
  EXPECT_EQ(spawner->spawned, 0);

  EXPECT_FALSE(app.runtime->fire_navigation("main", *base::Url::parse(console + "/__mirva-desktop/update-install?return=/a")));
  EXPECT_FALSE(app.runtime->fire_navigation("main", *base::Url::parse(console + "/__mirva-desktop/update-install")));
  EXPECT_EQ(spawner->spawned, 2);  // every trigger, pending update or not

  EXPECT_FALSE(app.runtime->fire_navigation("main", *base::Url::parse(console + "/api/auth/google/app/start?x=1")));
  EXPECT_EQ(launcher->launched, std::vector<std::string>{console + "/api/auth/google/app/start?x=1"});
  EXPECT_EQ(spawner->spawned, 2);
}

TEST(MainWindow, OpenerFailureStillCancelsTheSignInStart) {
  auto launcher = std::make_shared<skiff::plugins::opener::RecordingLauncher>();
  launcher->failure = "no browser";
  auto app = shell_test::make_app({skiff::plugins::opener::init(launcher)});
  auto spawner = std::make_shared<RecordingSpawner>();
  ASSERT_TRUE(shell::create_main_window(app.handle(), *base::Url::parse("https://console.test/"), "M", spawner));
  EXPECT_FALSE(app.runtime->fire_navigation(
      "main", *base::Url::parse(std::string("https://") + mirva::deployment::kDevConsoleHost + "/api/auth/google/app/start")));
}

TEST(MainWindow, BuildFailureIsReturned) {
  auto app = shell_test::make_app();
  app.runtime->fail_window_creation("no display");
  auto built = shell::create_main_window(app.handle(), *base::Url::parse("https://console.test/"), "M",
                                         std::make_shared<RecordingSpawner>());
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "no display");
}

}  // namespace
