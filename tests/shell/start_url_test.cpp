// Start URL, console origin and environment reading in the production variant.
#include <gtest/gtest.h>

#include "base/env.h"
#include "env_guard.h"
#include "mirva/deployment.h"
#include "shell/start_url.h"
#include "shell/variant.h"

namespace {

using shell_test::EnvGuard;

TEST(ReadEnv, TellsUnsetEmptyAndNonUtf8Apart) {
  EnvGuard env;
  env.unset("MIRVA_TEST_VAR");
  EXPECT_EQ(base::read_env("MIRVA_TEST_VAR").state, base::EnvState::NotSet);
  env.set("MIRVA_TEST_VAR", "");
  EXPECT_EQ(base::read_env("MIRVA_TEST_VAR").state, base::EnvState::Set);
  env.set("MIRVA_TEST_VAR", "h\xC3\xA9");
  auto set = base::read_env("MIRVA_TEST_VAR");
  EXPECT_EQ(set.state, base::EnvState::Set);
  EXPECT_EQ(set.value, "h\xC3\xA9");
  for (const char* bad : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    env.set("MIRVA_TEST_VAR", bad);
    EXPECT_EQ(base::read_env("MIRVA_TEST_VAR").state, base::EnvState::NotUnicode) << bad;
  }
}

struct OriginCase {
  const char* configured;
  const char* start;
  const char* origin;
};

class ConsoleOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ConsoleOrigin, FollowsTheConfiguredUrl) {
  EnvGuard env;
  env.set("MIRVA_ZURE_URL", GetParam().configured);
  EXPECT_EQ(shell::start_url(), GetParam().start);
  EXPECT_EQ(shell::console_origin(), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleOrigin,
    ::testing::Values(OriginCase{"http://localhost:5173/app/x", "http://localhost:5173/app/x", "http://localhost:5173"},
                      OriginCase{"https://Example.COM:443/a", "https://Example.COM:443/a", "https://example.com"},
                      OriginCase{"http://h:80/", "http://h:80/", "http://h"},
                      OriginCase{"", "", ""},
                      OriginCase{"file:///C:/console/index.html", "file:///C:/console/index.html", "null"},
                      OriginCase{"dodovuzov://auth?code=x", "dodovuzov://auth?code=x", "null"},
                      OriginCase{"/some/path//", "/some/path//", "/some/path"},
                      OriginCase{"///", "///", ""}));

TEST(StartUrl, BuiltInConsoleWhenUnsetOrNotUnicode) {
  ASSERT_FALSE(shell::dev_variant());
  const std::string production = std::string("https://") + mirva::deployment::kConsoleHost + "/";
  EnvGuard env;
  env.unset("MIRVA_ZURE_URL");
  EXPECT_EQ(shell::start_url(), production);
  EXPECT_EQ(shell::console_origin(), production.substr(0, production.size() - 1));
  env.set("MIRVA_ZURE_URL", "http://x\xFF/");
  EXPECT_EQ(shell::start_url(), production);
}

TEST(DevVariant, WrittenOnce) {
  // The test program fixed the production variant before any test ran.
  shell::set_dev_variant(true);
  EXPECT_FALSE(shell::dev_variant());
}

}  // namespace
