// The application: plugin initialization, states, menu listeners, setup
// failure, the end of the event loop and exit requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "child_process.h"
#include "recording_plugin.h"
#include "skiff/testing/test_app.h"
#include "skiff/tray.h"
#include "skiff/window_builder.h"

namespace skiff {
namespace {

using skiff::test::Journal;
using skiff::test::RecordingPlugin;
using skiff::testing::make_test_app;
using skiff::testing::TestAppOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

base::Url url(std::string_view text) { return *base::Url::parse(text); }

TEST(Builder, InitializesPluginsInOrderWithTheirOwnSections) {
  auto journal = std::make_shared<Journal>();
  TestAppOptions options;
  options.plugins = {std::make_shared<RecordingPlugin>("updater", journal),
                     std::make_shared<RecordingPlugin>("single-instance", journal),
                     std::make_shared<RecordingPlugin>("deep-link", journal)};
  options.edit_context = [](config::StartupContext& context) {
    context.config.plugins.erase("updater");
    context.config.plugins["deep-link"] = nlohmann::json{{"desktop", {{"schemes", {"dodovuzov"}}}}};
  };
  auto app = make_test_app(std::move(options));
  ASSERT_TRUE(app) << app.error();
  EXPECT_THAT(journal->lines(), ElementsAre("updater initialize null", "single-instance initialize null",
                                            R"(deep-link initialize {"desktop":{"schemes":["dodovuzov"]}})"));
}

TEST(Builder, FirstFailingPluginEndsTheBuildWithItsError) {
  auto journal = std::make_shared<Journal>();
  auto first = std::make_shared<RecordingPlugin>("first", journal);
  auto failing = std::make_shared<RecordingPlugin>("failing", journal);
  auto later = std::make_shared<RecordingPlugin>("later", journal);
  failing->init_error = "plugins.failing: The configured updater endpoint must use a secure protocol like `https`.";
  later->init_error = "never reached";
  auto app = make_test_app({.plugins = {first, failing, later}});
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "plugins.failing: The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_THAT(journal->lines(), ElementsAre("first initialize null", "failing initialize null"));
}

// A backend that cannot serve webviews (no display) ends the build with its
// error before any plugin initializes, so nothing is claimed or handed over.
TEST(Builder, ARuntimeWithoutADisplayEndsTheBuildBeforeThePlugins) {
  auto journal = std::make_shared<Journal>();
  auto runtime = std::make_shared<testing::FakeRuntime>();
  runtime->fail_scheme_registration("failed to initialize GTK: cannot open the display");
  auto app = make_test_app({.plugins = {std::make_shared<RecordingPlugin>("single-instance", journal)},
                            .runtime = runtime});
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error(), "failed to initialize GTK: cannot open the display");
  EXPECT_THAT(journal->lines(), ElementsAre());
}

TEST(Builder, ServesLocalContentFromTheAssetTable) {
  auto app = make_test_app();
  ASSERT_TRUE(app);
  auto page = app->runtime->fetch_scheme("skiff", "skiff://localhost/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_THAT(std::string(page->body.begin(), page->body.end()), HasSubstr("<title>Mirva Rizi</title>"));
}

struct Counter {
  explicit Counter(int start = 0) : value(start) {}
  int value;
};

TEST(AppHandle, KeepsTheFirstStateOfEachType) {
  auto app = make_test_app();
  ASSERT_TRUE(app);
  const AppHandle& handle = app->handle();
  EXPECT_EQ(handle.try_state<Counter>(), nullptr);
  EXPECT_TRUE(handle.manage<Counter>(1));
  EXPECT_FALSE(handle.manage<Counter>(2));
  ASSERT_NE(handle.try_state<Counter>(), nullptr);
  EXPECT_EQ(handle.try_state<Counter>()->value, 1);
  // A copy of the handle, used on another thread, sees the same state.
  AppHandle copy = handle;
  int seen = 0;
  std::thread([&] { seen = copy.try_state<Counter>()->value; }).join();
  EXPECT_EQ(seen, 1);
}

TEST(AppHandle, ReportsIdentityAndStartUpRecord) {
  auto app = make_test_app({.args = {"/usr/bin/mirva-desk", "dodovuzov://auth?code=1"}});
  ASSERT_TRUE(app);
  const AppHandle& handle = app->handle();
  EXPECT_EQ(handle.package_info().version.to_string(), "0.2.2");
  EXPECT_EQ(handle.identifier(), handle.context().config.appIdentifier);
  EXPECT_THAT(handle.args(), ElementsAre("/usr/bin/mirva-desk", "dodovuzov://auth?code=1"));
  if (const auto& icon = handle.context().defaultWindowIcon) {
    ASSERT_TRUE(handle.default_window_icon());
    EXPECT_EQ(handle.default_window_icon()->width, icon->width);
    EXPECT_EQ(handle.default_window_icon()->rgba, icon->rgba);
  } else {
    EXPECT_FALSE(handle.default_window_icon());
  }
}

TEST(AppHandle, EventListenersRunOnTheEmittingThreadAndMayListenAgain) {
  auto app = make_test_app();
  ASSERT_TRUE(app);
  const AppHandle handle = app->handle();
  std::vector<std::string> got;
  std::thread::id listener_thread;
  const auto first = handle.listen("deep-link://new-url", [&](std::string_view payload) {
    got.push_back("first " + std::string(payload));
    listener_thread = std::this_thread::get_id();
    // Registering from inside a listener must not deadlock.
    handle.listen("other", [](std::string_view) {});
  });
  handle.listen("deep-link://new-url", [&](std::string_view payload) { got.push_back("second " + std::string(payload)); });
  std::thread::id emitter;
  std::thread([&] {
    emitter = std::this_thread::get_id();
    ASSERT_TRUE(handle.emit("deep-link://new-url", R"(["dodovuzov://auth"])"));
  }).join();
  EXPECT_EQ(listener_thread, emitter);
  handle.unlisten(first);
  ASSERT_TRUE(handle.emit("deep-link://new-url", "[]"));
  ASSERT_TRUE(handle.emit("unrelated", "[]"));
  EXPECT_THAT(got, ElementsAre(R"(first ["dodovuzov://auth"])", R"(second ["dodovuzov://auth"])", "second []"));
}

TEST(Menu, ClickCallsEveryListenerInRegistrationOrder) {
  std::vector<std::string> calls;
  MenuListener forward = [&](const AppHandle&, const MenuEvent& event) { calls.push_back("forward " + event.id); };
  TestAppOptions options;
  options.menu_listeners = {forward, [&](const AppHandle&, const MenuEvent& event) { calls.push_back("other " + event.id); }};
  auto app = make_test_app(std::move(options));
  ASSERT_TRUE(app);
  const AppHandle& handle = app->handle();

  auto item = MenuItem::with_id(handle, "mirva-quit", "Mirva Rizi 종료", true, std::nullopt);
  auto separator = Separator::create(handle);
  ASSERT_TRUE(item && separator);
  auto menu = Menu::with_items(handle, {*item, *separator});
  ASSERT_TRUE(menu);
  auto tray = TrayIconBuilder("mirva-tray").menu(*menu).tooltip("Mirva Rizi").on_menu_event(forward).build(handle);
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_EQ(tray->id(), "mirva-tray");

  ASSERT_TRUE(app->runtime->fire_menu_click("mirva-quit"));
  // The tray's listener joined the list after the builder's two; registered twice, it runs twice.
  EXPECT_THAT(calls, ElementsAre("forward mirva-quit", "other mirva-quit", "forward mirva-quit"));

  auto trays = app->runtime->trays();
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0].id, "mirva-tray");
  EXPECT_EQ(trays[0].tooltip, "Mirva Rizi");
  ASSERT_TRUE(trays[0].menu);
  ASSERT_EQ(trays[0].menu->entries.size(), 2u);
  EXPECT_EQ(std::get<MenuItem>(trays[0].menu->entries[0]).label, "Mirva Rizi 종료");
  EXPECT_FALSE(trays[0].removed);
}

TEST(Tray, RuntimeFailureIsTheBuildError) {
  auto app = make_test_app();
  ASSERT_TRUE(app);
  app->runtime->fail_tray_creation("no status notifier host");
  auto tray = TrayIconBuilder("mirva-tray").build(app->handle());
  ASSERT_FALSE(tray);
  EXPECT_EQ(tray.error(), "no status notifier host");
}

TEST(Setup, FailureWritesTheFatalReportAndExits101WithoutTheExitEvent) {
  const auto outcome = test::run_in_child([] {
    auto journal = std::make_shared<Journal>();
    auto plugin = std::make_shared<RecordingPlugin>("window-state", journal);
    TestAppOptions options;
    options.plugins = {plugin};
    options.setup = [](const AppHandle&) -> Result<void> { return std::unexpected(std::string("tray failed")); };
    auto app = make_test_app(std::move(options));
    if (!app) std::_Exit(3);
    skiff::testing::run_test_app(*app);
    // Not reached when the setup failure ends the process; if it is, say what ran.
    for (const auto& line : journal->lines()) std::fprintf(stderr, "%s\n", line.c_str());
    std::_Exit(4);
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 101);
  EXPECT_THAT(outcome.stderr_text, HasSubstr("\nFailed to setup app: error encountered during setup hook: tray failed\n"));
  EXPECT_THAT(outcome.stderr_text, ::testing::StartsWith("\nthread 'main' ("));
  EXPECT_THAT(outcome.stderr_text, Not(HasSubstr("window-state exit")));
}

TEST(Run, LoopEndExitEventThenCleanUp) {
  auto journal = std::make_shared<Journal>();
  std::vector<std::string> run_events;
  TestAppOptions options;
  options.plugins = {std::make_shared<RecordingPlugin>("a", journal), std::make_shared<RecordingPlugin>("b", journal)};
  options.setup = [&](const AppHandle& app) -> Result<void> {
    journal->add("setup");
    auto window = WebviewWindowBuilder(app, "main", url("https://console.example/")).build();
    if (!window) return std::unexpected(window.error());
    auto tray = TrayIconBuilder("mirva-tray").build(app);
    if (!tray) return std::unexpected(tray.error());
    EXPECT_TRUE(app.request_exit(7));
    return {};
  };
  auto app = make_test_app(std::move(options));
  ASSERT_TRUE(app);
  const int code = app->app.run_return([&](const AppHandle&, const RunEvent& event) {
    if (std::holds_alternative<RunReady>(event)) run_events.push_back("ready");
    if (const auto* requested = std::get_if<RunExitRequested>(&event)) run_events.push_back("exit requested " + std::to_string(requested->code));
    if (const auto* exit = std::get_if<RunExit>(&event)) run_events.push_back("exit " + std::to_string(exit->code));
  });
  EXPECT_EQ(code, 7);
  EXPECT_THAT(run_events, ElementsAre("ready", "exit requested 7", "exit 7"));
  EXPECT_THAT(journal->lines(), ElementsAre("a initialize null", "b initialize null", "setup", "a window_created main",
                                            "b window_created main", "a exit", "b exit", "a cleanup", "b cleanup"));
  // The clean-up removed the tray and hid the window.
  ASSERT_EQ(app->runtime->trays().size(), 1u);
  EXPECT_TRUE(app->runtime->trays()[0].removed);
  EXPECT_EQ(app->runtime->window("main")->commands().back(), "hide");
  // The loop is gone: an exit request can no longer be delivered.
  EXPECT_FALSE(app->handle().request_exit(0));
}

TEST(Run, LastWindowDestroyedEndsTheLoopWithZero) {
  TestAppOptions options;
  options.setup = [](const AppHandle& app) -> Result<void> {
    for (const char* label : {"main", "second"}) {
      if (auto w = WebviewWindowBuilder(app, label, url("https://console.example/")).build(); !w) {
        return std::unexpected(w.error());
      }
    }
    return {};
  };
  auto runtime = std::make_shared<skiff::testing::FakeRuntime>();
  runtime->set_drain(skiff::testing::FakeRuntime::Drain::UntilQuit);
  runtime->set_quit_timeout(std::chrono::milliseconds(2000));
  options.runtime = runtime;
  auto app = make_test_app(std::move(options));
  ASSERT_TRUE(app);
  // Both windows close once the loop runs: "second" first, then "main".
  ASSERT_TRUE(runtime->post([&] {
    runtime->fire_window_event("second", WindowDestroyed{});
    EXPECT_FALSE(runtime->quit_code());
    EXPECT_FALSE(app->handle().get_webview_window("second"));
    EXPECT_TRUE(app->handle().get_webview_window("main"));
    runtime->fire_window_event("main", WindowDestroyed{});
  }));
  EXPECT_EQ(skiff::testing::run_test_app(*app), 0);
  EXPECT_TRUE(app->handle().webview_windows().empty());
}

TEST(Run, ExitRequestFromAnotherThreadIsDelivered) {
  auto runtime = std::make_shared<skiff::testing::FakeRuntime>();
  runtime->set_drain(skiff::testing::FakeRuntime::Drain::UntilQuit);
  std::thread requester;
  TestAppOptions options;
  options.runtime = runtime;
  options.setup = [&](const AppHandle& app) -> Result<void> {
    requester = std::thread([app] { EXPECT_TRUE(app.request_exit(0)); });
    return {};
  };
  auto app = make_test_app(std::move(options));
  ASSERT_TRUE(app);
  EXPECT_EQ(skiff::testing::run_test_app(*app), 0);
  requester.join();
}

TEST(Run, ExitRequestIsNotDeliveredWhenTheLoopIsGone) {
  auto app = make_test_app();
  ASSERT_TRUE(app);
  app->runtime->close_loop();
  EXPECT_FALSE(app->handle().request_exit(0));
}

TEST(Exit, EndsTheProcessAtOnceWithItsStatusAndNoExitEvent) {
  const auto outcome = test::run_in_child([] {
    auto journal = std::make_shared<Journal>();
    auto app = make_test_app({.plugins = {std::make_shared<RecordingPlugin>("p", journal)}});
    if (!app) std::_Exit(3);
    std::fprintf(stdout, "buffered");  // flushed before the end
    app->handle().exit(5);
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 5);
  EXPECT_EQ(outcome.stdout_text, "buffered");
}

TEST(Run, EndsTheProcessWithTheLoopsCodeAfterExitEventAndCleanUp) {
  const auto outcome = test::run_in_child([] {
    struct Loud : RecordingPlugin {
      using RecordingPlugin::RecordingPlugin;
      void on_exit(const AppHandle&) override { std::fputs("exit event\n", stderr); }
      void cleanup_before_exit(const AppHandle&) override { std::fputs("clean-up\n", stderr); }
    };
    TestAppOptions options;
    options.plugins = {std::make_shared<Loud>("window-state", std::make_shared<Journal>())};
    options.setup = [](const AppHandle& app) -> Result<void> {
      app.request_exit(3);
      return {};
    };
    auto app = make_test_app(std::move(options));
    if (!app) std::_Exit(9);
    std::fputs("unflushed", stdout);
    app->app.run([](const AppHandle&, const RunEvent&) {});
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 3);
  EXPECT_EQ(outcome.stderr_text, "exit event\nclean-up\n");
  EXPECT_EQ(outcome.stdout_text, "unflushed");
}

TEST(AppHandle, RunOnMainThreadRunsAtOnceThereAndIsPostedElsewhere) {
  auto app = make_test_app();
  ASSERT_TRUE(app);
  const AppHandle handle = app->handle();
  std::vector<std::string> ran;
  handle.run_on_main_thread([&] { ran.push_back("at once"); });
  EXPECT_THAT(ran, ElementsAre("at once"));
  std::thread([&] {
    handle.run_on_main_thread([&] { ran.push_back(handle.is_main_thread() ? "posted, on main" : "posted, elsewhere"); });
  }).join();
  EXPECT_EQ(ran.size(), 1u);
  app->runtime->drain_tasks();
  EXPECT_THAT(ran, ElementsAre("at once", "posted, on main"));
}

TEST(CleanUp, OffTheMainThreadPostsTheHides) {
  auto journal = std::make_shared<Journal>();
  TestAppOptions options;
  options.plugins = {std::make_shared<RecordingPlugin>("single-instance", journal)};
  options.setup = [](const AppHandle& app) -> Result<void> {
    auto window = WebviewWindowBuilder(app, "main", url("https://console.example/")).build();
    if (!window) return std::unexpected(window.error());
    std::thread([app] { app.cleanup_before_exit(); }).join();
    return {};
  };
  auto app = make_test_app(std::move(options));
  ASSERT_TRUE(app);
  skiff::testing::run_test_app(*app);
  const auto commands = app->runtime->window("main")->commands();
  // One hide posted from the other thread, one from the clean-up at the loop's end.
  EXPECT_THAT(commands, ElementsAre("hide", "hide"));
  EXPECT_THAT(journal->lines(), ElementsAre("single-instance initialize null", "single-instance window_created main",
                                            "single-instance cleanup", "single-instance exit", "single-instance cleanup"));
}

TEST(Paths, ConfigFolderFollowsXdgThenHomeAndTempFollowsTmpdir) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* tmpdir;
    std::string config_dir;  // "" for an error
    std::string temp_dir;
  };
  const Case cases[] = {
      {"/xdg", "/home/u", "/var/tmp", "/xdg/id.test", "/var/tmp"},
      {nullptr, "/home/u", nullptr, "/home/u/.config/id.test", "/tmp"},
      {"relative/xdg", "/home/u", "", "/home/u/.config/id.test", "/tmp"},
      {nullptr, nullptr, nullptr, "", "/tmp"},
      {nullptr, "/home/u", "rel/tmp", "/home/u/.config/id.test", (std::filesystem::current_path() / "rel/tmp").string()},
  };
  const std::string saved[] = {getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "",
                               getenv("HOME") ? getenv("HOME") : "", getenv("TMPDIR") ? getenv("TMPDIR") : ""};
  auto set = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  for (const auto& c : cases) {
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    set("TMPDIR", c.tmpdir);
    PathResolver paths("id.test");
    auto config_dir = paths.app_config_dir();
    if (c.config_dir.empty()) {
      EXPECT_FALSE(config_dir) << "xdg=" << (c.xdg ? c.xdg : "-");
    } else {
      ASSERT_TRUE(config_dir);
      EXPECT_EQ(config_dir->string(), c.config_dir);
    }
    EXPECT_EQ(paths.temp_dir()->string(), c.temp_dir);
  }
  set("XDG_CONFIG_HOME", saved[0].empty() ? nullptr : saved[0].c_str());
  set("HOME", saved[1].empty() ? nullptr : saved[1].c_str());
  set("TMPDIR", saved[2].empty() ? nullptr : saved[2].c_str());
}

}  // namespace
}  // namespace skiff
