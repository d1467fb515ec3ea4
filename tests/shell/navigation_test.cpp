// Navigation policy decisions in the production variant.
#include <gtest/gtest.h>

#include "base/url.h"
#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/navigation.h"

namespace {

using shell_test::EnvGuard;

base::Url url(const std::string& text) {
  auto parsed = base::Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(*base::Url::parse("about:blank"));
}

const std::string kConsole = std::string("https://") + mirva::deployment::kConsoleHost;
const std::string kDevConsole = std::string("https://") + mirva::deployment::kDevConsoleHost;

TEST(SanitizeReturnPath, Rules) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "/"},         {"", "/"},           {"settings", "/"},          {"/", "/"},
      {"//evil.example", "/"},     {"/a\\b", "/"},      {"\\/x", "/"},              {"/a b?c#d", "/a b?c#d"},
      {"/../x/%2e", "/../x/%2e"},  {"/projects/7", "/projects/7"}, {"a/b", "/"},                {"x//y", "/"},
      {"settings/", "/"},          {" /a", "/"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(shell::sanitize_return_path(input), expected) << input.value_or("<none>");
  }
}

struct TriggerCase {
  std::string target;
  std::optional<std::string> return_path;  // nothing: not the trigger
};

class UpdateInstallTrigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(UpdateInstallTrigger, RecognisedOnlyOnTheExactPathAndOrigin) {
  EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  EXPECT_EQ(shell::update_install_return_path(url(GetParam().target)), GetParam().return_path) << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateInstallTrigger,
    ::testing::Values(
        TriggerCase{kConsole + "/__mirva-desktop/update-install?return=/projects/7", "/projects/7"},
        TriggerCase{kConsole + ":443/__mirva-desktop/update-install?return=/a", "/a"},
        TriggerCase{kConsole + "/x/../__mirva-desktop/update-install?return=/a", "/a"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install", "/"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install?return=", "/"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install?return=settings", "/"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install?return=%2F%2Fevil", "/"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install?return=/a%5Cb", "/"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install?return=/a%3Fb+c", "/a?b c"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install?return=x&return=/second", "/"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install?Return=/a&return=/b", "/b"},
        TriggerCase{kConsole + "/__mirva-desktop/update-install/", std::nullopt},
        TriggerCase{kConsole + "/__Mirva-desktop/update-install", std::nullopt},
        TriggerCase{kConsole + "/__mirva-desktop/update%2Dinstall", std::nullopt},
        TriggerCase{"http://" + std::string(mirva::deployment::kConsoleHost) + "/__mirva-desktop/update-install",
                    std::nullopt},
        TriggerCase{kConsole + ":8443/__mirva-desktop/update-install", std::nullopt},
        TriggerCase{kDevConsole + "/__mirva-desktop/update-install", std::nullopt},
        TriggerCase{"https://other.example/__mirva-desktop/update-install", std::nullopt}));

struct SignInCase {
  std::string target;
  std::optional<std::string> opened;  // nothing: the navigation goes ahead
};

class SignInStart : public ::testing::TestWithParam<SignInCase> {};

TEST_P(SignInStart, ProductionOpensUnchanged) {
  EnvGuard env;
  env.set("MIRVA_ZURE_URL", "http://localhost:5173/");
  EXPECT_EQ(shell::sign_in_browser_url(url(GetParam().target)), GetParam().opened) << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignInStart,
    ::testing::Values(
        SignInCase{kConsole + "/api/auth/google/app/start", kConsole + "/api/auth/google/app/start"},
        SignInCase{kDevConsole + "/api/auth/google/app/start?next=/x#f", kDevConsole + "/api/auth/google/app/start?next=/x#f"},
        SignInCase{kConsole + ":8443/api/auth/google/app/start", kConsole + ":8443/api/auth/google/app/start"},
        // The console origin here is plain HTTP: not intercepted.
        SignInCase{"http://localhost:5173/api/auth/google/app/start", std::nullopt},
        SignInCase{"http://" + std::string(mirva::deployment::kConsoleHost) + "/api/auth/google/app/start",
                   std::nullopt},
        SignInCase{"https://other.example/api/auth/google/app/start", std::nullopt},
        SignInCase{kConsole + "/api/auth/google/app/start/", std::nullopt}));

TEST(SignInStart, HttpsConsoleOriginFromTheEnvironmentIsIntercepted) {
  EnvGuard env;
  env.set("MIRVA_ZURE_URL", "https://staging.example:9443/");
  EXPECT_EQ(shell::sign_in_browser_url(url("https://staging.example:9443/api/auth/google/app/start")),
            "https://staging.example:9443/api/auth/google/app/start");
  EXPECT_EQ(shell::sign_in_browser_url(url("https://staging.example/api/auth/google/app/start")), std::nullopt);
}

TEST(RefuseNewWindow, AlwaysDenies) {
  EXPECT_EQ(shell::refuse_new_window(url("https://x.example/"), {}), skiff::NewWindowResponse::Deny);
}

}  // namespace
