// The out-of-memory report on Windows: one line on the standard error
// handle, written without the C library, then abort's exit status 3.
#include "base/allocation_failure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace {

TEST(AllocationFailureDeathTest, ReportsTheSizeOnStandardErrorAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(base::report_allocation_failure(123456789), ::testing::ExitedWithCode(3),
              "^memory allocation of 123456789 bytes failed\n");
  EXPECT_EXIT(base::report_allocation_failure(std::numeric_limits<std::size_t>::max()),
              ::testing::ExitedWithCode(3), "^memory allocation of 18446744073709551615 bytes failed\n");
}

}  // namespace
