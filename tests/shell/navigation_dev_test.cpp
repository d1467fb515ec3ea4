// The sign-in start in the development variant gets app=dev.
#include <gtest/gtest.h>

#include "base/url.h"
#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/navigation.h"
#include "shell/variant.h"

namespace {

const std::string kStart = std::string("https://") + mirva::deployment::kConsoleHost + "/api/auth/google/app/start";

TEST(SignInStartDev, AddsTheDevPairUnlessAnAppKeyIsThere) {
  ASSERT_TRUE(shell::dev_variant());
  const std::pair<std::string, std::string> cases[] = {
      {kStart, kStart + "?app=dev"},
      {kStart + "?next=%2Fx", kStart + "?next=%2Fx&app=dev"},
      {kStart + "?", kStart + "?app=dev"},
      {kStart + "#frag", kStart + "?app=dev#frag"},
      {kStart + "?a=1#frag", kStart + "?a=1&app=dev#frag"},
      {kStart + "?app=", kStart + "?app="},
      {kStart + "?app=prod", kStart + "?app=prod"},
      {kStart + "?App=x", kStart + "?App=x&app=dev"},
  };
  for (const auto& [target, opened] : cases) {
    auto parsed = base::Url::parse(target);
    ASSERT_TRUE(parsed) << target;
    EXPECT_EQ(shell::sign_in_browser_url(*parsed), opened) << target;
  }
}

}  // namespace
