// The deep-link plugin: its section, the start-up link and its event, and
// the current links.
#include <gtest/gtest.h>

#include "config/startup_context.h"
#include "skiff/plugins/deep_link/deep_link.h"
#include "skiff/plugins/deep_link/deep_link_config.h"
#include "skiff/testing/test_app.h"

namespace skiff::plugins::deep_link {
namespace {

using nlohmann::json;

TEST(DeepLinkConfig, ReadsTheDesktopSchemesInOrder) {
  struct Case {
    const char* section;
    std::vector<std::string> schemes;
  };
  const Case cases[] = {
      {R"({"desktop": {"schemes": ["dodovuzov"]}})", {"dodovuzov"}},
      {R"({"desktop": [{"schemes": ["b", "a"]}, {"schemes": ["c"]}]})", {"b", "a", "c"}},
      {R"({"desktop": {"schemes": []}})", {}},
      {R"({"mobile": [{"host": "x"}]})", {}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_deep_link_config(json::parse(c.section));
    ASSERT_TRUE(parsed) << c.section << ": " << parsed.error();
    ASSERT_TRUE(parsed->has_value()) << c.section;
    EXPECT_EQ((*parsed)->schemes, c.schemes) << c.section;
  }
}

TEST(DeepLinkConfig, AMissingSectionIsNoConfigurationAndAWrongShapeAnError) {
  auto missing = parse_deep_link_config(json());
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  for (const char* bad : {R"([1])", R"({"desktop": 3})", R"({"desktop": {"schemes": "dodovuzov"}})",
                          R"({"desktop": {"schemes": [1]}})", R"({"desktop": [{"schemes": ["a"]}, 2]})"}) {
    EXPECT_FALSE(parse_deep_link_config(json::parse(bad)).has_value()) << bad;
  }
}

TEST(StartupLink, TakesOnlyASingleArgumentOfAConfiguredScheme) {
  const std::vector<std::string> schemes{"dodovuzov"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> href;
  };
  const Case cases[] = {
      {{"prog", "dodovuzov://auth?code=1"}, "dodovuzov://auth?code=1"},
      {{"prog", "DODOVUZOV://auth"}, "dodovuzov://auth"},  // the parser lowers the scheme
      {{"prog", "dodovuzov://auth", "extra"}, std::nullopt},
      {{"prog"}, std::nullopt},
      {{"prog", "dodovuzov-dev://auth"}, std::nullopt},
      {{"prog", "not a url"}, std::nullopt},
      {{"prog", "/relative/path"}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto link = startup_link(c.args, schemes);
    EXPECT_EQ(link ? std::optional(link->href()) : std::nullopt, c.href) << c.args.back();
  }
}

TEST(NewUrlPayload, IsAJsonArrayOfTheUrlTexts) {
  std::vector<base::Url> links{*base::Url::parse("dodovuzov://auth?code=a\"b"), *base::Url::parse("https://x.test/")};
  const std::string payload = new_url_payload(links);
  EXPECT_EQ(json::parse(payload), json::array({links[0].href(), links[1].href()}));
  EXPECT_EQ(new_url_payload({}), "[]");
}

struct DeepLinkApp {
  std::shared_ptr<DeepLinkPlugin> plugin = init();
  std::optional<skiff::testing::TestApp> app;
  std::vector<std::string> payloads;

  DeepLinkApp(std::optional<json> section, std::vector<std::string> args) {
    auto built = skiff::testing::make_test_app({.plugins = {plugin},
                                                .args = std::move(args),
                                                .edit_context = [&](config::StartupContext& context) {
                                                  context.config.plugins.erase("deep-link");
                                                  if (section) context.config.plugins["deep-link"] = *section;
                                                }});
    EXPECT_TRUE(built) << built.error();
    if (built) app.emplace(std::move(*built));
  }
};

TEST(DeepLinkPlugin, KeepsTheStartUpLinkAsCurrentLinks) {
  DeepLinkApp t(json::parse(R"({"desktop": {"schemes": ["dodovuzov"]}})"), {"prog", "dodovuzov://auth?code=x"});
  EXPECT_TRUE(t.plugin->has_config());
  EXPECT_EQ(t.plugin->schemes(), std::vector<std::string>{"dodovuzov"});
  auto current = t.plugin->get_current();
  ASSERT_TRUE(current && current->has_value());
  ASSERT_EQ((*current)->size(), 1u);
  EXPECT_EQ((**current)[0].href(), "dodovuzov://auth?code=x");
}

TEST(DeepLinkPlugin, WithoutASectionTakesNoLink) {
  DeepLinkApp t(std::nullopt, {"prog", "dodovuzov://auth?code=x"});
  EXPECT_FALSE(t.plugin->has_config());
  EXPECT_TRUE(t.plugin->schemes().empty());
  auto current = t.plugin->get_current();
  ASSERT_TRUE(current);
  EXPECT_FALSE(current->has_value());
}

TEST(DeepLinkPlugin, ReplacementUnderTheLockAndTheEventReachListeners) {
  DeepLinkApp t(json::parse(R"({"desktop": {"schemes": ["dodovuzov"]}})"), {"prog"});
  std::vector<std::string> heard;
  const AppHandle& app = t.app->handle();
  app.listen(std::string(kNewUrlEvent), [&](std::string_view payload) { heard.emplace_back(payload); });
  {
    auto held = t.plugin->lock_current_links();
    std::vector<base::Url> links{*base::Url::parse("dodovuzov://auth?state=1")};
    const std::string payload = new_url_payload(links);
    t.plugin->replace_current_links(held, std::move(links));
    ASSERT_TRUE(app.emit(kNewUrlEvent, payload));
  }
  EXPECT_EQ(heard, std::vector<std::string>{R"(["dodovuzov://auth?state=1"])"});
  auto current = t.plugin->get_current();
  ASSERT_TRUE(current && current->has_value());
  EXPECT_EQ((**current)[0].href(), "dodovuzov://auth?state=1");
}

TEST(DeepLinkPlugin, ABadSectionFailsTheBuild) {
  auto built = skiff::testing::make_test_app({.plugins = {init()}, .edit_context = [](config::StartupContext& context) {
                                                context.config.plugins["deep-link"] = json::parse(R"({"desktop": 1})");
                                              }});
  EXPECT_FALSE(built.has_value());
}

}  // namespace
}  // namespace skiff::plugins::deep_link
