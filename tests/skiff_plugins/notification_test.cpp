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
  std::optional<Result<nlohmann::json>> call(std::string command, nlohmann::json args = nlohmann::json::object()) {
    InvokeRequest request{std::move(command), std::move(args), WebviewWindow(nullptr), "https://console.test/", {}};
    return plugin->invoke(app->handle(), request);
  }

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<Plugin> plugin = init(sink);
  std::optional<skiff::testing::TestApp> app;
};

TEST_F(NotificationApp, StartsOnceWithThePackageName) {
  EXPECT_EQ(sink->started_with, std::vector<std::string>{app->handle().package_info().name});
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
