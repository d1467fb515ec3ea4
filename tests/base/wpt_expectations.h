// Known failures of web-platform-tests data, keyed by each case's own input so that they stay on
// their case when the data file changes. A listed case must still fail, and a listed key must
// still name a case: a case that starts passing, or an entry left behind, fails the run.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace wpt {

// Case key -> why the case fails.
using Expectations = std::map<std::string, std::string>;

// Runs `body`, the checks of the case with `key`: as they are for a case that must pass; for a
// listed case, the test is skipped with the reason while the checks fail, and fails once they pass.
template <typename Body>
void run_case(const Expectations& expected_failures, const std::string& key, Body&& body) {
  const auto it = expected_failures.find(key);
  if (it == expected_failures.end()) {
    body();
    return;
  }
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  for (int i = 0; i < results.size(); ++i) {
    if (results.GetTestPartResult(i).failed()) GTEST_SKIP() << "expected to fail: " << it->second;
  }
  ADD_FAILURE() << "listed as expected to fail (" << it->second << ") but passes: take it off the list";
}

// Every listed key names a case among `keys`.
inline void expect_all_listed_cases_exist(const Expectations& expected_failures, const std::set<std::string>& keys) {
  for (const auto& [key, why] : expected_failures)
    EXPECT_TRUE(keys.contains(key)) << "listed as expected to fail but no such case: " << key;
}

}  // namespace wpt
