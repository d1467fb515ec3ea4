// Webview windows: document-start scripts, hooks, plugin callbacks and
// commands given on other threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "recording_plugin.h"
#include "skiff/app_core.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"

namespace skiff {
namespace {

using skiff::test::Journal;
using skiff::test::RecordingPlugin;
using skiff::testing::FakeRuntime;
using skiff::testing::make_test_app;
using skiff::testing::TestAppOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

base::Url url(std::string_view text) { return *base::Url::parse(text); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal = std::make_shared<Journal>();
    auto opener = std::make_shared<RecordingPlugin>("opener", journal);
    opener->scripts = {"/* opener links */"};
    auto state = std::make_shared<RecordingPlugin>("window-state", journal);
    state->scripts = {"/* state a */", "/* state b */"};
    auto built = make_test_app({.plugins = {opener, state}});
    ASSERT_TRUE(built) << built.error();
    app.emplace(std::move(*built));
  }
  FakeRuntime& runtime() { return *app->runtime; }
  const AppHandle& handle() { return app->handle(); }

  std::shared_ptr<Journal> journal;
  std::optional<skiff::testing::TestApp> app;
};

TEST_F(WindowTest, DocumentStartScriptsAreBridgeThenPluginsThenTheWindowsOwn) {
  auto window = WebviewWindowBuilder(handle(), "main", url("https://console.example/"))
                    .title("Mirva Rizi")
                    .inner_size(1280, 820)
                    .min_inner_size(960, 640)
                    .visible(false)
                    .center()
                    .user_agent("UA")
                    .initialization_script_for_main_only("/* page script */")
                    .build();
  ASSERT_TRUE(window) << window.error();
  auto fake = runtime().window("main");
  ASSERT_TRUE(fake);
  const auto& scripts = fake->document_start_scripts();
  EXPECT_THAT(scripts, ElementsAre("/* opener links */", "/* state a */", "/* state b */", "/* page script */"));
  const auto& options = fake->options();
  // The bridge goes to the backend with the key beside it, never inside a script.
  EXPECT_THAT(options.page_bridge.script, HasSubstr("__SKIFF_INTERNALS__"));
  EXPECT_EQ(options.page_bridge.invoke_key, handle().core()->invoke_key);
  for (const auto& script : scripts) EXPECT_THAT(script, Not(HasSubstr(handle().core()->invoke_key)));
  EXPECT_THAT(options.page_bridge.script, Not(HasSubstr(handle().core()->invoke_key)));
  EXPECT_EQ(options.title, "Mirva Rizi");
  EXPECT_EQ(options.inner_size.width, 1280);
  ASSERT_TRUE(options.min_inner_size);
  EXPECT_EQ(options.min_inner_size->height, 640);
  EXPECT_FALSE(options.visible);
  EXPECT_TRUE(options.centered);
  EXPECT_EQ(options.user_agent, "UA");
  EXPECT_THAT(journal->lines(), ::testing::Contains("opener window_created main"));
}

TEST_F(WindowTest, InvokeKeyIs128RandomBitsInHexAndDiffersPerRun) {
  const std::string& key = handle().core()->invoke_key;
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  auto other = make_test_app();
  ASSERT_TRUE(other);
  EXPECT_NE(other->handle().core()->invoke_key, key);
}

TEST_F(WindowTest, HooksDefaultToAllowAndDenyAndReceiveTheWindow) {
  ASSERT_TRUE(WebviewWindowBuilder(handle(), "bare", url("https://console.example/")).build());
  EXPECT_TRUE(runtime().fire_navigation("bare", url("https://elsewhere.example/")));
  EXPECT_EQ(runtime().fire_new_window("bare", url("https://elsewhere.example/")), NewWindowResponse::Deny);

  std::vector<std::string> seen;
  auto window = WebviewWindowBuilder(handle(), "main", url("https://console.example/"))
                    .on_navigation({{"https", "console.example", "", false, "/__mirva-desktop/update-install"}},
                                   [&](const base::Url& target) {
                                     seen.push_back("navigate " + target.href());
                                     return target.pathname() != "/__mirva-desktop/update-install";
                                   })
                    .on_new_window([&](const base::Url& target, NewWindowFeatures) {
                      seen.push_back("new window " + target.href());
                      return NewWindowResponse::Allow;
                    })
                    .on_page_load([&](const WebviewWindow& w, const PageLoadPayload& payload) {
                      seen.push_back("load " + w.label() + (payload.event == PageLoadEvent::Finished ? " finished " : " started ") + payload.url);
                    })
                    .build();
  ASSERT_TRUE(window);
  // Unclaimed addresses, and a frame's navigation to a claimed one, go ahead unasked.
  EXPECT_TRUE(runtime().fire_navigation("main", url("https://console.example/home")));
  EXPECT_TRUE(runtime().fire_navigation("main", url("https://console.example/__mirva-desktop/update-install?return=/f"),
                                        FakeRuntime::Frame::Inner));
  EXPECT_FALSE(runtime().fire_navigation("main", url("https://console.example/__mirva-desktop/update-install?return=/a")));
  EXPECT_EQ(runtime().fire_new_window("main", url("https://popup.example/")), NewWindowResponse::Allow);
  runtime().fire_page_load("main", PageLoadEvent::Finished, "https://console.example/home");
  EXPECT_THAT(seen, ElementsAre("navigate https://console.example/__mirva-desktop/update-install?return=/a",
                                "new window https://popup.example/", "load main finished https://console.example/home"));
}

TEST_F(WindowTest, WindowEventsReachEveryPluginAndDestructionLeavesTheRegistry) {
  ASSERT_TRUE(WebviewWindowBuilder(handle(), "main", url("https://console.example/")).build());
  ASSERT_TRUE(WebviewWindowBuilder(handle(), "other", url("https://console.example/")).build());
  runtime().fire_window_event("main", WindowMoved{{10, 20}});
  runtime().fire_window_event("main", WindowDestroyed{});
  EXPECT_FALSE(handle().get_webview_window("main"));
  ASSERT_EQ(handle().webview_windows().size(), 1u);
  EXPECT_EQ(handle().webview_windows()[0].label(), "other");
  EXPECT_FALSE(runtime().quit_code());  // one window is left
  auto lines = journal->lines();
  EXPECT_THAT(std::vector(lines.end() - 4, lines.end()),
              ElementsAre("opener window_event main moved", "window-state window_event main moved",
                          "opener window_event main destroyed", "window-state window_event main destroyed"));
}

TEST(WindowIcon, WindowsGetTheApplicationsDefaultWindowIcon) {
  const config::RgbaImage icon{{1, 2, 3, 255, 4, 5, 6, 255}, 2, 1};
  auto built = make_test_app({.edit_context = [&](config::StartupContext& context) { context.defaultWindowIcon = icon; }});
  ASSERT_TRUE(built) << built.error();
  ASSERT_TRUE(WebviewWindowBuilder(built->handle(), "main", url("https://console.test/")).build());
  const auto& main_icon = built->runtime->window("main")->options().icon;
  ASSERT_TRUE(main_icon);
  EXPECT_EQ(main_icon->rgba, icon.rgba);
  EXPECT_EQ(main_icon->width, 2u);
  EXPECT_EQ(main_icon->height, 1u);

  auto without = make_test_app({.edit_context = [](config::StartupContext& context) { context.defaultWindowIcon.reset(); }});
  ASSERT_TRUE(without);
  ASSERT_TRUE(WebviewWindowBuilder(without->handle(), "main", url("https://console.test/")).build());
  EXPECT_FALSE(without->runtime->window("main")->options().icon);
}

TEST_F(WindowTest, SecondWindowWithTheSameLabelIsRefused) {
  ASSERT_TRUE(WebviewWindowBuilder(handle(), "main", url("https://console.example/")).build());
  auto again = WebviewWindowBuilder(handle(), "main", url("https://console.example/")).build();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a webview with label `main` already exists");
}

TEST_F(WindowTest, CreationFailureIsReturned) {
  runtime().fail_window_creation("webview could not be created");
  auto window = WebviewWindowBuilder(handle(), "main", url("https://console.example/")).build();
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "webview could not be created");
  EXPECT_FALSE(handle().get_webview_window("main"));
}

TEST_F(WindowTest, CommandsOnTheMainThreadRunAtOnce) {
  auto window = WebviewWindowBuilder(handle(), "main", url("https://console.example/")).visible(false).build();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->set_inner_size({1280, 820}));
  EXPECT_TRUE(window->set_outer_position({320, 110}));
  EXPECT_TRUE(window->show());
  EXPECT_EQ(runtime().pending_tasks(), 0u);
  EXPECT_THAT(runtime().window("main")->commands(),
              ElementsAre("set_inner_size 1280x820", "set_outer_position 320,110", "show"));
  EXPECT_EQ(window->is_visible(), true);
  EXPECT_EQ(window->inner_size(), (PhysicalSize{1280, 820}));
}

TEST_F(WindowTest, CommandFailuresOnTheMainThreadAreReported) {
  auto window = WebviewWindowBuilder(handle(), "main", url("https://console.example/")).build();
  ASSERT_TRUE(window);
  runtime().window("main")->fail_commands("window is gone");
  auto shown = window->show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "window is gone");
}

TEST_F(WindowTest, CommandsFromAnotherThreadArePostedInOrderAndQueriesAwaitTheMainThread) {
  auto window = WebviewWindowBuilder(handle(), "main", url("https://console.example/")).build();
  ASSERT_TRUE(window);
  runtime().set_monitors({.available = {Monitor{"DP-1", 0, 0, 1920, 1040, 1.0}}, .fail_current = true});
  runtime().set_drain(FakeRuntime::Drain::UntilQuit);

  Result<bool> maximized = false;
  Result<std::vector<Monitor>> monitors;
  Result<std::optional<Monitor>> current;
  std::thread worker([&, w = *window] {
    // Failing commands still report success once posted.
    runtime().window("main")->fail_commands("not now");
    EXPECT_TRUE(w.show());
    EXPECT_TRUE(w.unminimize());
    EXPECT_TRUE(w.set_focus());
    EXPECT_TRUE(w.maximize());
    EXPECT_TRUE(w.eval("window.__mirvaAppVariant"));
    maximized = w.is_maximized();
    monitors = w.available_monitors();
    current = w.current_monitor();
    EXPECT_TRUE(handle().request_exit(0));
  });
  EXPECT_EQ(skiff::testing::run_test_app(*app), 0);
  worker.join();

  auto fake = runtime().window("main");
  EXPECT_THAT(fake->commands(), ElementsAre("show", "unminimize", "set_focus", "maximize", "hide"));
  EXPECT_THAT(fake->evaluated_scripts(), ElementsAre("window.__mirvaAppVariant"));
  ASSERT_TRUE(maximized);
  EXPECT_TRUE(*maximized);
  ASSERT_TRUE(monitors);
  ASSERT_EQ(monitors->size(), 1u);
  EXPECT_EQ((*monitors)[0].width, 1920u);
  ASSERT_FALSE(current);
  EXPECT_EQ(current.error(), "current monitor unavailable");
}

TEST_F(WindowTest, CommandsFromAnotherThreadFailOnceTheLoopIsGone) {
  auto window = WebviewWindowBuilder(handle(), "main", url("https://console.example/")).build();
  ASSERT_TRUE(window);
  runtime().close_loop();
  Result<void> shown;
  Result<bool> visible = false;
  std::thread([&, w = *window] {
    shown = w.show();
    visible = w.is_visible();
  }).join();
  EXPECT_FALSE(shown);
  EXPECT_FALSE(visible);
  EXPECT_TRUE(runtime().window("main")->commands().empty());
}

}  // namespace
}  // namespace skiff
