// The known-failure lists of the web-platform-tests suites stay honest.
#include "wpt_expectations.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(WptExpectations, AListedCaseThatPassesFails) {
  EXPECT_NONFATAL_FAILURE(wpt::run_case({{"case", "why"}}, "case", [] {}), "but passes");
}

TEST(WptExpectations, AnUnlistedCaseRunsItsChecks) {
  EXPECT_NONFATAL_FAILURE(wpt::run_case({{"other", "why"}}, "case", [] { ADD_FAILURE() << "mismatch"; }),
                          "mismatch");
}

TEST(WptExpectations, AnEntryThatNamesNoCaseFails) {
  EXPECT_NONFATAL_FAILURE(wpt::expect_all_listed_cases_exist({{"gone", "why"}}, {"case"}), "no such case: gone");
}

}  // namespace
