// The main window's options, script and hooks.
#include <gtest/gtest.h>

#include <filesystem>

#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/main_window.h"
#include "shell_fixture.h"
#include "skiff/plugins/opener/default_handler_launcher.h"
#include "skiff/plugins/opener/opener.h"
#include "update/pending_update.h"
#include "update/resume_record.h"

namespace {

using shell_test::read_text;

// Records the bodies it is asked to start; the test runs them.
class RecordingSpawner : public shell::ThreadSpawner {
 public:
  std::expected<void, std::string> spawn_detached(std::function<void()> body) override {
    ++spawned;
    bodies.push_back(std::move(body));
    return {};
  }
  int spawned = 0;
  std::vector<std::function<void()>> bodies;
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
  EXPECT_EQ(o.user_agent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Version/18.0 Safari/605.1.15 DodovUzov/0.2.2");
  // Production: the page script alone, as the last document-start script.
  ASSERT_EQ(o.main_frame_scripts.size(), 1u);
  const std::string& script = o.main_frame_scripts[0];
  EXPECT_EQ(window->document_start_scripts().back(), script);
  EXPECT_FALSE(script.starts_with("window.__mirvaAppVariant"));
  // The texts the console page shares with the script, as the page sees them.
  for (std::string_view text :
       {"window.__mirvaNativeGoogleLogin = 2", "'mirva-desktop'", "'mirva-vibrancy'", "'mirva-desk-css'",
        "'mirva-desk-drag'", "'mirva-desk-drag-top'", "data-skiff-drag-region", "'zure:search'", "'설정'",
        "\"html.mirva-desktop [data-desk-top='side']{padding-top:34px!important;padding-left:12px!important;}\"",
        "\"html.mirva-desktop [data-desk-top='settings']{padding-top:36px!important;}\"",
        "\"html.mirva-desktop [data-desk-expand]{left:84px!important;top:6px!important;}\"",
        "\"html.mirva-desktop [data-desk-overlay]{padding-top:30px!important;}\"",
        "'position:fixed;top:0;left:0;width:296px;height:30px;z-index:2147483646;'",
        "'position:fixed;top:0;left:296px;right:0;height:24px;z-index:2147483646;'", "plugin:opener|open_url"}) {
    EXPECT_NE(script.find(text), std::string::npos) << text;
  }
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

// The install thread gets the trigger's return path: it is the path of the
// resume record that the install writes before anything else.
TEST(MainWindow, TheInstallThreadGetsTheReturnPath) {
  shell_test::EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  const auto config_home =
      std::filesystem::temp_directory_path() / ("mirva-shell-install-" + std::to_string(::getpid()));
  env.set("XDG_CONFIG_HOME", config_home.string());
  auto app = shell_test::make_app();
  app.handle().manage<update::PendingUpdate>();
  auto spawner = std::make_shared<RecordingSpawner>();
  ASSERT_TRUE(shell::create_main_window(app.handle(), *base::Url::parse("https://console.test/"), "M", spawner));
  const std::string trigger = std::string("https://") + mirva::deployment::kConsoleHost + "/__mirva-desktop/update-install";
  const auto record = config_home / app.handle().identifier() / update::kResumeRecordFileName;

  const std::pair<std::string, std::string> cases[] = {
      {"?return=/projects/7%3Ftab%3Dlogs", "\"path\":\"/projects/7?tab=logs\""},
      {"?return=a/b", "\"path\":\"/\""},
      {"", "\"path\":\"/\""},
  };
  for (const auto& [query, path] : cases) {
    // An update that fails its signature check: the record is written, no installer starts.
    update::AvailableUpdate unsigned_update;
    unsigned_update.version = "0.2.3";
    unsigned_update.pubkey = "not a key";
    unsigned_update.signature = "not a signature";
    app.handle().try_state<update::PendingUpdate>()->store({unsigned_update, {1, 2, 3}});
    std::filesystem::remove(record);
    spawner->bodies.clear();
    EXPECT_FALSE(app.runtime->fire_navigation("main", *base::Url::parse(trigger + query)));
    ASSERT_EQ(spawner->bodies.size(), 1u);
    spawner->bodies[0]();
    EXPECT_NE(read_text(record).find(path), std::string::npos) << query << ": " << read_text(record);
    EXPECT_TRUE(app.handle().try_state<update::PendingUpdate>()->has_update());  // kept for another try
  }
  std::error_code ec;
  std::filesystem::remove_all(config_home, ec);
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
