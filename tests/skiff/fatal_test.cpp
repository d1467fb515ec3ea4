// The fatal-error report: its lines, and what it ends on the main thread
// and on other threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "child_process.h"
#include "skiff/fatal.h"

namespace skiff {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(FatalReport, OnTheMainThreadEndsTheProcessWith101) {
  const auto outcome = test::run_in_child([] { fatal_error("미르바 데스크를 실행하지 못했어요: plugin failed"); });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 101);
  const auto lines = outcome.stderr_text;
  EXPECT_THAT(lines, MatchesRegex("\nthread 'main' \\([0-9]+\\) panicked at [^\n]*fatal_test\\.cpp:[0-9]+:[0-9]+:\n"
                                  "미르바 데스크를 실행하지 못했어요: plugin failed\n"
                                  "note: [^\n]*backtrace[^\n]*\n"));
}

TEST(FatalReport, OnAnotherThreadEndsOnlyThatThreadAndNamesIt) {
  const auto outcome = test::run_in_child([] {
    std::thread named([] {
      set_thread_name("update-check");
      fatal_error("failed to spawn thread: Resource temporarily unavailable");
    });
    named.join();
    std::thread unnamed([] { fatal_error("second"); });
    unnamed.join();
    std::fputs("main thread still running\n", stderr);
    std::_Exit(0);
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.stderr_text, ContainsRegex("thread 'update-check' \\([0-9]+\\) panicked at"));
  EXPECT_THAT(outcome.stderr_text, HasSubstr(":\nfailed to spawn thread: Resource temporarily unavailable\n"));
  EXPECT_THAT(outcome.stderr_text, ContainsRegex("thread '<unnamed>' \\([0-9]+\\) panicked at"));
  EXPECT_THAT(outcome.stderr_text, HasSubstr("main thread still running\n"));
}

TEST(FatalReport, WriteAloneEndsNothing) {
  testing::internal::CaptureStderr();
  write_fatal_report("just the report", std::source_location::current());
  const auto text = testing::internal::GetCapturedStderr();
  EXPECT_THAT(text, HasSubstr("\njust the report\n"));
}

}  // namespace
}  // namespace skiff
