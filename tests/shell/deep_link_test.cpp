// Sign-in links in the production variant.
#include <gtest/gtest.h>

#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/deep_link.h"
#include "shell/variant.h"
#include "shell_fixture.h"

namespace {

using shell_test::EnvGuard;

const std::string kOrigin = std::string("https://") + mirva::deployment::kConsoleHost;
const std::string kCode32(32, 'a');
const std::string kState16 = "0123456789abcdef";
const std::string kCancel = kOrigin + "/login?app_login=cancel";

std::string exchange(const std::string& code, const std::string& state) {
  return kOrigin + "/api/auth/app/exchange?code=" + code + "&state=" + state;
}

TEST(IsSafeToken, LengthsAndCharacters) {
  EXPECT_TRUE(shell::is_safe_token(std::string(32, 'x'), 32));
  EXPECT_FALSE(shell::is_safe_token(std::string(31, 'x'), 32));
  EXPECT_TRUE(shell::is_safe_token(std::string(128, 'x'), 32));
  EXPECT_FALSE(shell::is_safe_token(std::string(129, 'x'), 32));
  EXPECT_TRUE(shell::is_safe_token("azAZ09-_azAZ09-_", 16));
  for (const char* bad : {"aaaaaaaaaaaaaaa.", "aaaaaaaaaaaaaaa+", "aaaaaaaaaaaaaaa ", "aaaaaaaaaaaaaa\xC3\xA9"}) {
    EXPECT_FALSE(shell::is_safe_token(bad, 16)) << bad;
  }
}

struct LinkCase {
  std::string name;
  std::string link;
  std::optional<std::string> navigation;  // nothing: the link is ignored
};

class AuthLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AuthLink, ChoosesTheTarget) {
  ASSERT_FALSE(shell::dev_variant());
  EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  auto app = shell_test::make_app();
  app.handle().manage<shell::LastDeepLink>();
  auto window = shell_test::add_main_window(app);
  shell::handle_auth_link(app.handle(), GetParam().link);
  if (GetParam().navigation) {
    EXPECT_EQ(window->navigations(), std::vector<std::string>{*GetParam().navigation});
    EXPECT_EQ(window->commands(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  } else {
    EXPECT_TRUE(window->navigations().empty());
    EXPECT_TRUE(window->commands().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AuthLink,
    ::testing::Values(
        LinkCase{"Minimal", "dodovuzov://auth?code=" + kCode32 + "&state=" + kState16, exchange(kCode32, kState16)},
        LinkCase{"Longest", "dodovuzov://auth?code=" + std::string(128, 'c') + "&state=" + std::string(128, 's'),
                 exchange(std::string(128, 'c'), std::string(128, 's'))},
        LinkCase{"Code31", "dodovuzov://auth?code=" + std::string(31, 'a') + "&state=" + kState16, std::nullopt},
        LinkCase{"Code129", "dodovuzov://auth?code=" + std::string(129, 'a') + "&state=" + kState16, std::nullopt},
        LinkCase{"State15", "dodovuzov://auth?code=" + kCode32 + "&state=" + kState16.substr(1), std::nullopt},
        LinkCase{"Code31WithError", "dodovuzov://auth?code=" + std::string(31, 'a') + "&state=" + kState16 + "&error=x",
                 kCancel},
        LinkCase{"PlusInCode", "dodovuzov://auth?code=" + kCode32.substr(1) + "%2B&state=" + kState16, std::nullopt},
        LinkCase{"DotInState", "dodovuzov://auth?code=" + kCode32 + "&state=" + kState16.substr(1) + ".", std::nullopt},
        LinkCase{"EscapedLetterDecoded", "dodovuzov://auth?code=%41" + kCode32.substr(1) + "&state=" + kState16,
                 exchange("A" + kCode32.substr(1), kState16)},
        LinkCase{"ValidWinsOverError", "dodovuzov://auth?error=denied&code=" + kCode32 + "&state=" + kState16,
                 exchange(kCode32, kState16)},
        LinkCase{"ErrorAlone", "dodovuzov://auth?error=access_denied", kCancel},
        LinkCase{"ErrorEmpty", "dodovuzov://auth?error=", kCancel},
        LinkCase{"ErrorWithoutEquals", "dodovuzov://auth?error", kCancel},
        LinkCase{"LastCodeCounts",
                 "dodovuzov://auth?code=short&state=" + kState16 + "&code=" + std::string(40, 'b'),
                 exchange(std::string(40, 'b'), kState16)},
        LinkCase{"KeyCaseMatters", "dodovuzov://auth?Code=" + kCode32 + "&state=" + kState16, std::nullopt},
        LinkCase{"SchemeInCapitals", "DodoVuzov://auth?error=x", kCancel},
        LinkCase{"HostInCapitals", "dodovuzov://AUTH?error=x", std::nullopt},
        LinkCase{"OtherHost", "dodovuzov://login?error=x", std::nullopt},
        LinkCase{"NoHost", "dodovuzov:auth?error=x", std::nullopt},
        LinkCase{"PathFragmentUserPort", "dodovuzov://u:p@auth:99/some/path?error=x#frag", kCancel},
        LinkCase{"DevSchemeInProduction", "dodovuzov-dev://auth?error=x", std::nullopt},
        LinkCase{"NotAUrl", "not a url", std::nullopt},
        LinkCase{"NoQuery", "dodovuzov://auth", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct Harness {
  skiff::testing::TestApp app = shell_test::make_app();
  std::shared_ptr<skiff::testing::FakeWindow> window;
  Harness() {
    app.handle().manage<shell::LastDeepLink>();
    window = shell_test::add_main_window(app);
  }
};

TEST(AuthLinkRepeats, OnlyAnExactRepeatOfTheLastLinkIsIgnored) {
  EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  Harness h;
  const std::string a = "dodovuzov://auth?error=a";
  const std::string b = "dodovuzov://auth?error=b";
  shell::handle_auth_link(h.app.handle(), a);
  shell::handle_auth_link(h.app.handle(), a);
  EXPECT_EQ(h.window->navigations().size(), 1u);
  EXPECT_EQ(h.window->commands().size(), 3u);  // brought to the front once
  shell::handle_auth_link(h.app.handle(), "garbage");
  shell::handle_auth_link(h.app.handle(), a);
  EXPECT_EQ(h.window->navigations().size(), 2u);
  shell::handle_auth_link(h.app.handle(), b);
  shell::handle_auth_link(h.app.handle(), b);
  shell::handle_auth_link(h.app.handle(), a);
  EXPECT_EQ(h.window->navigations().size(), 4u);
  auto last = h.app.handle().try_state<shell::LastDeepLink>();
  EXPECT_EQ(last->link, a);
}

TEST(AuthLinkRepeats, AnInvalidLinkIsStoredToo) {
  Harness h;
  shell::handle_auth_link(h.app.handle(), "dodovuzov://auth?nothing");
  EXPECT_EQ(h.app.handle().try_state<shell::LastDeepLink>()->link, "dodovuzov://auth?nothing");
  shell::handle_auth_link(h.app.handle(), "dodovuzov://auth?error=");
  EXPECT_EQ(h.window->navigations().size(), 1u);
}

TEST(AuthLink, WithoutMainWindowNothingHappensButTheLinkIsStored) {
  auto app = shell_test::make_app();
  app.handle().manage<shell::LastDeepLink>();
  shell::handle_auth_link(app.handle(), "dodovuzov://auth?error=");
  EXPECT_EQ(app.handle().try_state<shell::LastDeepLink>()->link, "dodovuzov://auth?error=");
}

TEST(AuthLink, UnparsableTargetStillBringsTheWindowToTheFront) {
  EnvGuard env;
  env.set("MIRVA_ZURE_URL", "");
  Harness h;
  shell::handle_auth_link(h.app.handle(), "dodovuzov://auth?error=");
  EXPECT_TRUE(h.window->navigations().empty());
  EXPECT_EQ(h.window->commands(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}

TEST(DeepLinkEvent, PayloadForms) {
  EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  const std::string a = "dodovuzov://auth?error=a";
  const std::string b = "dodovuzov://auth?error=b";
  const std::pair<std::string, std::size_t> cases[] = {
      {"[]", 0},
      {" [ \"" + a + "\" ] \n", 1},
      {"[\"" + a + "\", \"" + b + "\"]", 2},
      {"[\"" + a + "\", \"" + a + "\"]", 1},
      {"[\"" + a + "\", \"not a url\"]", 0},
      {"[\"" + a + "\", 5]", 0},
      {"[\"" + a + "\"] x", 0},
      {"[\"" + a + "\"]" + std::string("\0x", 2), 0},
      {"\xEF\xBB\xBF[\"" + a + "\"]", 0},
      {"\"" + a + "\"", 0},
      {"{\"url\": \"" + a + "\"}", 0},
      // Built and freed without recursion, whole or broken off.
      {"[\"" + a + "\", " + std::string(500'000, '[') + std::string(500'000, ']') + "]", 0},
      {std::string(1'000'000, '['), 0},
  };
  for (const auto& [payload, navigations] : cases) {
    Harness h;
    shell::handle_deep_link_event(h.app.handle(), payload);
    EXPECT_EQ(h.window->navigations().size(), navigations) << payload;
  }
}

}  // namespace
