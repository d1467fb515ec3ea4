// The opener: its page command within the URL scope, the named-program
// refusal, and its link-click script.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "skiff/plugins/opener/opener.h"
#include "skiff/testing/test_app.h"

namespace skiff::plugins::opener {
namespace {

struct OpenerApp : ::testing::Test {
  void SetUp() override {
    auto built = skiff::testing::make_test_app({.plugins = {plugin}});
    ASSERT_TRUE(built) << built.error();
    app.emplace(std::move(*built));
  }
  std::optional<Result<nlohmann::json>> call(std::string command, nlohmann::json args) {
    InvokeRequest request{std::move(command), std::move(args), WebviewWindow(nullptr), "https://console.test/", {}};
    return plugin->invoke(app->handle(), request);
  }

  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<OpenerPlugin> plugin = init(launcher);
  std::optional<skiff::testing::TestApp> app;
};

TEST_F(OpenerApp, OpensUrlsOfTheScopeWithTheDefaultHandler) {
  for (const char* url : {"https://example.com/a?b#c", "http://x", "mailto:a@b.test", "tel:+821012345678"}) {
    auto answer = call("open_url", {{"url", url}});
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value()) << url << ": " << answer->error();
    EXPECT_TRUE((*answer)->is_null());
  }
  EXPECT_EQ(launcher->launched,
            (std::vector<std::string>{"https://example.com/a?b#c", "http://x", "mailto:a@b.test", "tel:+821012345678"}));
}

TEST_F(OpenerApp, RefusesOutsideTheScopeWithTheScopesText) {
  struct Case {
    nlohmann::json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "HTTPS://example.com"}}, "Not allowed to open url HTTPS://example.com"},
      {{{"url", "https://example.com"}, {"with", "firefox"}}, "Not allowed to open url https://example.com with firefox"},
  };
  for (const Case& c : cases) {
    auto answer = call("open_url", c.args);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value()) << c.args.dump();
    EXPECT_EQ(answer->error(), c.error);
  }
  EXPECT_TRUE(launcher->launched.empty());
}

TEST_F(OpenerApp, ReportsBadArgumentsAndLaunchFailures) {
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"url", 5}}, nlohmann::json::array()}) {
    auto answer = call("open_url", args);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value()) << args.dump();
  }
  launcher->failure = "no handler for the scheme";
  auto answer = call("open_url", {{"url", "https://example.com"}});
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error(), "no handler for the scheme");
}

TEST_F(OpenerApp, HasNoOtherCommands) {
  EXPECT_FALSE(call("open_path", {{"path", "/etc"}}).has_value());
  EXPECT_FALSE(call("reveal_item_in_dir", {{"path", "/etc"}}).has_value());
}

TEST_F(OpenerApp, OpenUrlRefusesANamedProgram) {
  EXPECT_FALSE(plugin->open_url("https://example.com", "firefox").has_value());
  EXPECT_TRUE(plugin->open_url("https://example.com", std::nullopt).has_value());
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"https://example.com"});
}

TEST_F(OpenerApp, AddsItsLinkScriptToPagesAsWritten) {
  std::ifstream in(MIRVA_OPENER_SCRIPT, std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  EXPECT_EQ(plugin->page_scripts(), std::vector<std::string>{file.str()});
}

}  // namespace
}  // namespace skiff::plugins::opener
