// The main window's navigation claims cover exactly the addresses that
// handle_navigation cancels: a claimed address it lets through could never
// load, and an address it cancels but nobody claims would never reach it.
#include <gtest/gtest.h>

#include "base/url.h"
#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/navigation.h"

namespace {

using shell_test::EnvGuard;

bool claimed(const base::Url& target) { return skiff::is_claimed(shell::navigation_claims(), target); }

bool cancelled(const base::Url& target) {
  return shell::update_install_return_path(target).has_value() || shell::sign_in_browser_url(target).has_value();
}

TEST(NavigationClaims, CoverExactlyWhatTheHookCancels) {
  const std::string console = std::string("https://") + mirva::deployment::kConsoleHost;
  const std::string dev = std::string("https://") + mirva::deployment::kDevConsoleHost;
  const std::string paths[] = {"/__mirva-desktop/update-install?return=/a",
                               "/__mirva-desktop/update-install",
                               "/__mirva-desktop/update-install/",
                               "/__mirva-desktop/Update-install",
                               "/x/../__mirva-desktop/update-install#top",
                               "/__mirva%2Ddesktop/update-install",
                               "/api/auth/google/app/start?next=/x",
                               "/api/auth/google/app/start/",
                               "/api/auth/google/app/start#frag",
                               "/projects"};
  const std::string origins[] = {console,
                                 console + ":443",
                                 console + ":8443",
                                 "https://user:pw@" + std::string(mirva::deployment::kConsoleHost),
                                 "http://" + std::string(mirva::deployment::kConsoleHost),
                                 dev,
                                 dev + ":9000",
                                 "https://127.0.0.1:8123",
                                 "http://127.0.0.1:8123",
                                 "http://127.0.0.1:8124",
                                 "https://elsewhere.example"};
  // The shipped console, a loopback console over plain HTTP and one over HTTPS
  // on its own port, an opaque one and a start URL that is no URL.
  const std::optional<std::string> start_urls[] = {std::nullopt, "http://127.0.0.1:8123/app", "https://127.0.0.1:8123/",
                                                   "data:text/html,x", "not a url"};
  for (const auto& start : start_urls) {
    EnvGuard env;
    if (start) {
      env.set("MIRVA_ZURE_URL", *start);
    } else {
      env.unset("MIRVA_ZURE_URL");
    }
    for (const auto& origin : origins) {
      for (const auto& path : paths) {
        const auto target = base::Url::parse(origin + path);
        ASSERT_TRUE(target) << origin + path;
        EXPECT_EQ(claimed(*target), cancelled(*target)) << target->href() << " with start " << start.value_or("<unset>");
      }
    }
  }
}

}  // namespace
