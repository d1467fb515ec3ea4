// Sign-in links and the page script prefix in the development variant.
#include <gtest/gtest.h>

#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/deep_link.h"
#include "shell/main_window.h"
#include "shell/start_url.h"
#include "shell_fixture.h"

namespace {

TEST(AuthLinkDev, OnlyTheDevSchemeIsAccepted) {
  shell_test::EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  auto app = shell_test::make_app();
  app.handle().manage<shell::LastDeepLink>();
  auto window = shell_test::add_main_window(app);
  shell::handle_auth_link(app.handle(), "dodovuzov://auth?error=x");
  EXPECT_TRUE(window->navigations().empty());
  shell::handle_auth_link(app.handle(), "dodovuzov-dev://auth?error=x");
  EXPECT_EQ(window->navigations(), std::vector<std::string>{std::string("https://") +
                                                            mirva::deployment::kDevConsoleHost +
                                                            "/login?app_login=cancel"});
}

TEST(StartUrlDev, DevelopmentConsoleIsTheDefault) {
  shell_test::EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  EXPECT_EQ(shell::start_url(), std::string("https://") + mirva::deployment::kDevConsoleHost + "/");
}

TEST(PageScriptDev, PrefixedWithTheVariantMarker) {
  const std::string script = shell::initialization_script();
  EXPECT_EQ(script, "window.__mirvaAppVariant='dev';" + std::string(shell::page_script()));
}

}  // namespace
