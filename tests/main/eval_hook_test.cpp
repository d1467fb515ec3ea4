// The developer script's delay and its one evaluation.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/url.h"
#include "main/eval_hook.h"
#include "skiff/testing/test_app.h"
#include "skiff/window_builder.h"

namespace {

using base::EnvState;
using base::EnvValue;

TEST(EvalDelay, Table) {
  const std::pair<EnvValue, std::uint64_t> cases[] = {
      {{EnvState::NotSet, ""}, 8},
      {{EnvState::NotUnicode, ""}, 8},
      {{EnvState::Set, ""}, 8},
      {{EnvState::Set, "+"}, 8},
      {{EnvState::Set, "-"}, 8},
      {{EnvState::Set, "0"}, 0},
      {{EnvState::Set, "5"}, 5},
      {{EnvState::Set, "+5"}, 5},
      {{EnvState::Set, "05"}, 5},
      {{EnvState::Set, "-5"}, 8},
      {{EnvState::Set, "++5"}, 8},
      {{EnvState::Set, " 5"}, 8},
      {{EnvState::Set, "5 "}, 8},
      {{EnvState::Set, "5s"}, 8},
      {{EnvState::Set, "1.5"}, 8},
      {{EnvState::Set, "18446744073709551615"}, 18446744073709551615ull},
      {{EnvState::Set, "+018446744073709551615"}, 18446744073709551615ull},
      {{EnvState::Set, "18446744073709551616"}, 8},
      {{EnvState::Set, "99999999999999999999999"}, 8},
  };
  for (const auto& [value, delay] : cases) {
    EXPECT_EQ(mirva::eval_delay_secs(value), delay) << "'" << value.value << "'";
  }
}

TEST(RunEvalHook, SleepsTheDelayThenEvaluatesOnce) {
  auto app = skiff::testing::make_test_app();
  ASSERT_TRUE(app);
  skiff::WebviewWindowBuilder builder(app->handle(), "main", *base::Url::parse("https://console.test/"));
  auto window = builder.build();
  ASSERT_TRUE(window);

  ::setenv("MIRVA_ZURE_EVAL_DELAY", "+3", 1);
  std::vector<std::uint64_t> slept;
  mirva::run_eval_hook(*window, "document.title='x'", [&](std::uint64_t s) { slept.push_back(s); });
  EXPECT_EQ(slept, std::vector<std::uint64_t>{3});

  ::setenv("MIRVA_ZURE_EVAL_DELAY", "0", 1);
  mirva::run_eval_hook(*window, "", [&](std::uint64_t s) { slept.push_back(s); });
  EXPECT_EQ(slept.size(), 1u);  // no sleep for 0
  ::unsetenv("MIRVA_ZURE_EVAL_DELAY");

  EXPECT_EQ(app->runtime->window("main")->evaluated_scripts(), (std::vector<std::string>{"document.title='x'", ""}));
}

}  // namespace
