// The program's out-of-memory report, seen from outside a child process
// whose allocation fails.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = 0;
};

void drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

Outcome run_child(const std::string& how, const std::string& size) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execl(MIRVA_ALLOCATION_CHILD, MIRVA_ALLOCATION_CHILD, how.c_str(), size.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome;
  // Both pipes are small here; read one after the other.
  drain(err[0], outcome.err);
  drain(out[0], outcome.out);
  ::close(out[0]);
  ::close(err[0]);
  ::waitpid(pid, &outcome.status, 0);
  return outcome;
}

struct FailureCase {
  std::string how;
  std::string size;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.how << " " << c.size; }

class AllocationFailure : public ::testing::TestWithParam<FailureCase> {};

// The report names the bytes asked for and the process aborts there: no
// destructor, catch handler or exit routine runs.
TEST_P(AllocationFailure, ReportsTheSizeAndAbortsWithoutUnwinding) {
  const FailureCase& c = GetParam();
  const Outcome outcome = run_child(c.how, c.size);
  EXPECT_EQ(outcome.err, "memory allocation of " + c.size + " bytes failed\n");
  EXPECT_EQ(outcome.out, "");
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
  EXPECT_EQ(WTERMSIG(outcome.status), SIGABRT);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AllocationFailure,
    ::testing::Values(FailureCase{"new", std::to_string(SIZE_MAX / 2)},
                      FailureCase{"array", std::to_string(SIZE_MAX / 2 + 3)},
                      FailureCase{"aligned", std::to_string(SIZE_MAX / 4)},
                      // A container's buffer beyond the address-space limit.
                      FailureCase{"vector", std::to_string(std::size_t{1} << 30)}));

TEST(AllocationFailure, NothrowFormsAnswerNull) {
  const Outcome outcome = run_child("nothrow", std::to_string(SIZE_MAX / 2));
  EXPECT_EQ(outcome.out, "null\n");
  EXPECT_EQ(outcome.err, "unwound\nexit routine\n");  // an ordinary return
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

// Code that copes with a failure of its own gets std::bad_alloc and unwinds.
TEST(AllocationFailure, AThrowingScopeGetsBadAlloc) {
  const Outcome outcome = run_child("throwing", std::to_string(SIZE_MAX / 2));
  EXPECT_EQ(outcome.err, "unwound\ncaught bad_alloc\nexit routine\n");
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 3);
}

}  // namespace
