// The notification plugin's commands on a recording sink.
#include <gtest/gtest.h>

#include "config/startup_context.h"
#include "skiff/plugins/notification/notification.h"
#include "skiff/testing/test_app.h"

namespace skiff::plugins::notification {
namespace {

struct NotificationApp : ::testing::Test {
  void SetUp() override {
    auto built = skiff::testing::make_test_app({.plugins = {plugin}});
    ASSERT_TRUE(built) << built.error();
    app.emplace(std::move(*built));
  }
  // The answer as the bridge would settle it: at once, later (nullopt
  // inside while the sink holds it), or none when the plugin has no such command.
  std::optional<Result<nlohmann::json>> call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    InvokeRequest request{std::move(command), std::move(args), WebviewWindow(nullptr), "https://console.test/", {}};
    auto later = std::make_shared<std::optional<Result<nlohmann::json>>>();
    if (plugin->invoke_later(app->handle(), request, [later](Result<nlohmann::json> answer) { *later = answer; })) {
      answers.push_back(later);
      return later->value_or(Result<nlohmann::json>(std::unexpected(std::string("not answered yet"))));
    }
    return plugin->invoke(app->handle(), request);
  }

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<Plugin> plugin = init(sink);
  std::optional<skiff::testing::TestApp> app;
  std::vector<std::shared_ptr<std::optional<Result<nlohmann::json>>>> answers;
};

TEST_F(NotificationApp, StartsOnceWithThePackageNameAndTheDesktopEntry) {
  EXPECT_EQ(sink->started_with,
            std::vector<std::string>{app->handle().package_info().name + " " + app->handle().identifier()});
}

TEST_F(NotificationApp, NotifyIsAnsweredWhenTheDesktopAnswers) {
  sink->hold = true;
  ASSERT_TRUE(call("notify", {{"title", "a"}}).has_value());
  ASSERT_TRUE(call("notify", {{"title", "b"}}).has_value());
  ASSERT_EQ(sink->held.size(), 2u);
  EXPECT_FALSE(answers[0]->has_value());
  EXPECT_FALSE(answers[1]->has_value());
  // Meanwhile other commands are answered.
  EXPECT_EQ(**call("is_permission_granted"), true);
  sink->held[1](std::unexpected(std::string("the server refused")));
  sink->held[0]({});
  ASSERT_TRUE(answers[0]->has_value() && answers[1]->has_value());
  EXPECT_EQ(***answers[0], nullptr);
  EXPECT_EQ((*answers[1])->error(), "the server refused");
}

TEST_F(NotificationApp, TextWithANulIsRefusedAndNothingIsShown) {
  using namespace std::string_literals;
  for (const auto& [args, error] : {
           std::pair{nlohmann::json{{"title", "before\0after"s}},
                     "invalid args `options` for command `notify`: `title` must not contain a NUL character"},
           std::pair{nlohmann::json{{"options", {{"title", "t"}, {"body", "\0"s}}}},
                     "invalid args `options` for command `notify`: `body` must not contain a NUL character"},
       }) {
    auto answer = call("notify", args);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value()) << args.dump();
    EXPECT_EQ(answer->error(), error);
  }
  EXPECT_TRUE(sink->shown.empty());
}

TEST_F(NotificationApp, TitleAndBodyAreBoundedOnACharacterBoundary) {
  // 200 Hangul syllables are 600 bytes; 2000 "é" are 4000 bytes and 2100
  // are 4200 bytes; the cut ends with "…".
  std::string hangul;
  for (int i = 0; i < 200; ++i) hangul += "한";
  std::string accented;
  for (int i = 0; i < 2100; ++i) accented += "\u00e9";
  ASSERT_TRUE(call("notify", {{"title", hangul}, {"body", accented}})->has_value());
  ASSERT_TRUE(call("notify", {{"title", std::string(256, 'x')}, {"body", accented.substr(0, 4000)}})->has_value());
  ASSERT_EQ(sink->shown.size(), 2u);
  const Notification& cut = sink->shown[0];
  // 84 syllables (252 bytes) and the ellipsis (3) fit into 256.
  std::string title;
  for (int i = 0; i < 84; ++i) title += "한";
  EXPECT_EQ(cut.title, title + "\u2026");
  EXPECT_EQ(cut.body, accented.substr(0, 4092) + "\u2026");
  EXPECT_EQ(cut.body.size(), 4095u);
  // At the bound nothing is cut.
  EXPECT_EQ(sink->shown[1].title, std::string(256, 'x'));
  EXPECT_EQ(sink->shown[1].body.size(), 4000u);
}

TEST_F(NotificationApp, NotifyAcceptsNestedAndFlatOptions) {
  struct Case {
    nlohmann::json args;
    Notification expected;
  };
  const Case cases[] = {
      {{{"options", {{"title", "업데이트"}, {"body", "준비됨"}}}}, {"업데이트", "준비됨", std::nullopt}},
      {{{"title", "T"}, {"body", "B"}, {"icon", "dialog-information"}}, {"T", "B", "dialog-information"}},
      {{{"options", {{"title", "only title"}}}}, {"only title", "", std::nullopt}},
  };
  for (const Case& c : cases) {
    auto answer = call("notify", c.args);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value()) << c.args.dump() << ": " << answer->error();
    EXPECT_TRUE((*answer)->is_null());
  }
  ASSERT_EQ(sink->shown.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sink->shown[i], cases[i].expected);
}

TEST_F(NotificationApp, NotifyRefusesOptionsWithoutATextTitle) {
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"options", {{"body", "b"}}}},
                                     nlohmann::json{{"title", 3}}, nlohmann::json{{"title", "t"}, {"icon", 1}},
                                     nlohmann::json::array()}) {
    auto answer = call("notify", args);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value()) << args.dump();
  }
  EXPECT_TRUE(sink->shown.empty());
}

TEST_F(NotificationApp, AnswersThePermissionAndListenerCommands) {
  struct Case {
    const char* command;
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"request_permission", "granted"},      {"is_permission_granted", true},
      {"register_action_types", nullptr},     {"register_listener", nullptr},
      {"remove_listener", nullptr},           {"remove_active", nullptr},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command);
    ASSERT_TRUE(answer.has_value()) << c.command;
    ASSERT_TRUE(answer->has_value()) << c.command;
    EXPECT_EQ(**answer, c.answer) << c.command;
  }
}

TEST_F(NotificationApp, RemoveActiveClosesShownNotifications) {
  ASSERT_TRUE(call("notify", {{"title", "a"}})->has_value());
  ASSERT_TRUE(call("notify", {{"title", "b"}})->has_value());
  EXPECT_EQ(sink->open, 2);
  ASSERT_TRUE(call("remove_active")->has_value());
  EXPECT_EQ(sink->open, 0);
  EXPECT_EQ(sink->close_calls, 1);
}

TEST_F(NotificationApp, OtherGrantedCommandsAreNotProvided) {
  for (const char* command : {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                              "get_pending", "list_channels", "permission_state", "show"}) {
    EXPECT_FALSE(call(command).has_value()) << command;
  }
}

}  // namespace
}  // namespace skiff::plugins::notification
