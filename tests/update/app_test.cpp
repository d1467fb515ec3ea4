// The update service on skiff's test double: the page notice, the page-load
// hook, a pass through the application handle, and the loop's rhythm.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skiff/plugins/updater/updater.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"
#include "update/check.h"
#include "update/install.h"
#include "update/page_notice.h"
#include "update/pending_update.h"
#include "update/update_loop.h"

namespace update {
namespace {

constexpr std::string_view kNotice123 =
    "window.__dodovUzovtopUpdate={version:\"1.2.3\"};window.dispatchEvent(new Event('mirva:desktop-update'));";

TEST(NoticeScript, ExactText) {
  EXPECT_EQ(update_notice_script("1.2.3"), kNotice123);
  EXPECT_EQ(update_notice_script("a\"b\\c\n"),
            "window.__dodovUzovtopUpdate={version:\"a\\\"b\\\\c\\n\"};window.dispatchEvent(new "
            "Event('mirva:desktop-update'));");
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto app = skiff::testing::make_test_app();
    ASSERT_TRUE(app) << app.error();
    app_.emplace(std::move(*app));
    handle().manage<PendingUpdate>();
  }
  const skiff::AppHandle& handle() { return app_->handle(); }
  std::shared_ptr<skiff::testing::FakeWindow> open_main() {
    const skiff::AppHandle app = handle();
    auto created = skiff::WebviewWindowBuilder(app, "main", base::Url::parse("https://console.example/").value())
                       .on_page_load([app](const skiff::WebviewWindow& w, const skiff::PageLoadPayload& p) {
                         on_main_page_load(app, w, p);
                       })
                       .build();
    EXPECT_TRUE(created) << created.error();
    return app_->runtime->window("main");
  }
  void set_pending(std::string version) {
    handle().try_state<PendingUpdate>()->store(PendingPair(AvailableUpdate{.version = std::move(version)}, {}));
  }
  std::optional<skiff::testing::TestApp> app_;
};

TEST_F(AppFixture, FinishedPageLoadsRepeatThePendingNotice) {
  auto window = open_main();
  ASSERT_TRUE(window);
  const auto& load = window->callbacks().on_page_load;
  load(skiff::PageLoadEvent::Finished, "https://console.example/");
  EXPECT_TRUE(window->evaluated_scripts().empty());  // nothing pending

  set_pending("1.2.3");
  load(skiff::PageLoadEvent::Started, "https://console.example/");
  EXPECT_TRUE(window->evaluated_scripts().empty());
  load(skiff::PageLoadEvent::Finished, "https://console.example/");
  load(skiff::PageLoadEvent::Finished, "https://console.example/");
  EXPECT_THAT(window->evaluated_scripts(), ::testing::ElementsAre(kNotice123, kNotice123));

  // While an install holds the pair there is no notice.
  auto taken = handle().try_state<PendingUpdate>()->take();
  load(skiff::PageLoadEvent::Finished, "https://console.example/");
  EXPECT_EQ(window->evaluated_scripts().size(), 2u);
}

TEST_F(AppFixture, AnnounceWithoutMainWindowOrStateDoesNothing) {
  set_pending("1.2.3");
  announce_pending_update(handle());  // no window "main": nothing happens
  auto other = skiff::testing::make_test_app();
  ASSERT_TRUE(other);
  announce_pending_update(other->handle());  // no state registered
  EXPECT_TRUE(handle().try_state<PendingUpdate>()->has_update());
}

class RecordingPass : public PassEnvironment {
 public:
  explicit RecordingPass(const skiff::AppHandle& app) : app_(app) {}
  class NoNetwork : public HttpClient {
   public:
    int requests = 0;
    std::expected<HttpResponse, HttpError> get(const std::string& url, std::string_view) override {
      ++requests;
      return std::unexpected(HttpError{HttpFailure::Request, url});
    }
  } net;
  HttpClient& http() override { return net; }
  std::optional<std::string> update_url_override() override { return std::nullopt; }
  std::expected<std::filesystem::path, std::string> current_exe() override { return "/usr/bin/x"; }
  void write_error_line(std::string_view) override {}
  void announce() override { announce_pending_update(app_); }

 private:
  skiff::AppHandle app_;
};

TEST_F(AppFixture, PassWhilePendingOnlyAnnounces) {
  auto window = open_main();
  set_pending("0.2.3");
  RecordingPass env(handle());
  ASSERT_TRUE(check_and_download_update(handle(), env));
  EXPECT_EQ(env.net.requests, 0);
  EXPECT_EQ(window->evaluated_scripts().size(), 1u);
}

class ScriptedLoop : public LoopEnvironment {
 public:
  std::vector<std::string> events;
  std::vector<std::expected<void, std::string>> outcomes;
  std::expected<void, std::string> run_pass(const skiff::AppHandle&) override {
    events.push_back("pass");
    auto r = outcomes.at(passes++);
    return r;
  }
  void sleep_for(std::chrono::seconds d) override { events.push_back("sleep " + std::to_string(d.count())); }
  void write_error_line(std::string_view line) override { events.emplace_back(line); }
  std::size_t passes = 0;
};

TEST_F(AppFixture, LoopPassesAtOnceReportsFailuresAndSleepsSixHours) {
  ScriptedLoop loop;
  loop.outcomes = {std::unexpected(std::string("first\nsecond")), {}, std::unexpected(std::string("x"))};
  run_update_passes(handle(), loop, 3);
  EXPECT_THAT(loop.events, ::testing::ElementsAre("pass", "[updater] 확인 실패: first\nsecond\n", "sleep 21600", "pass",
                                                  "sleep 21600", "pass", "[updater] 확인 실패: x\n", "sleep 21600"));
}

TEST(UpdaterSettings, RunningVersionIsThePackageVersion) {
  // The configuration record's appVersion belongs to the window shell: a
  // different one must not change what the check compares against.
  auto plugin = skiff::plugins::updater::Builder().build();
  auto app = skiff::testing::make_test_app({.plugins = {plugin}, .edit_context = [](config::StartupContext& context) {
                                              context.config.appVersion = "9.9.9";
                                              context.packageDetails.version = base::SemVer::parse("0.2.2").value();
                                              context.config.plugins["updater"] = nlohmann::json::parse(
                                                  R"({"endpoints": ["https://u.test/latest.json"], "pubkey": "k"})");
                                            }});
  ASSERT_TRUE(app) << app.error();
  auto settings = gather_updater_settings(app->handle());
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->current_version, "0.2.2");
  EXPECT_EQ(settings->target.arch, build_arch_name());
}

TEST_F(AppFixture, ResumeRecordLiesInTheConfigFolder) {
  const auto path = resume_record_path(handle());
  ASSERT_TRUE(path);
  EXPECT_EQ(path->filename(), "resume-after-update.json");
  EXPECT_EQ(path->parent_path(), handle().path().app_config_dir().value());
}

}  // namespace
}  // namespace update
