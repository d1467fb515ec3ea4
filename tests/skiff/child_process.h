// Runs a piece of a test in a forked child and collects its exit status and
// output, for paths that end the process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace skiff::test {

struct ChildOutcome {
  bool exited = false;  // ended through exit (not a signal)
  int status = -1;      // its exit status
  std::string stdout_text;
  std::string stderr_text;
};

inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// The child's output must fit the pipes (64 KiB each): it is read once the child has ended.
inline ChildOutcome run_in_child(const std::function<void()>& body) {
  int out_fds[2];
  int err_fds[2];
  if (::pipe(out_fds) != 0 || ::pipe(err_fds) != 0) std::abort();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out_fds[0]);
    ::close(err_fds[0]);
    ::dup2(out_fds[1], STDOUT_FILENO);
    ::dup2(err_fds[1], STDERR_FILENO);
    body();
    std::_Exit(0);
  }
  ::close(out_fds[1]);
  ::close(err_fds[1]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ChildOutcome outcome;
  outcome.stdout_text = read_all(out_fds[0]);
  outcome.stderr_text = read_all(err_fds[0]);
  outcome.exited = WIFEXITED(wstatus);
  outcome.status = outcome.exited ? WEXITSTATUS(wstatus) : -1;
  return outcome;
}

}  // namespace skiff::test
