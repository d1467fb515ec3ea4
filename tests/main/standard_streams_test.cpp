// Closed standard descriptors are filled with /dev/null; open ones are kept.
#include "main/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace mirva {
namespace {

bool is_dev_null(int fd) {
  struct stat null{};
  struct stat info{};
  return ::stat("/dev/null", &null) == 0 && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == null.st_rdev;
}

bool same_file(int fd, const struct stat& before) {
  struct stat info{};
  return ::fstat(fd, &info) == 0 && info.st_dev == before.st_dev && info.st_ino == before.st_ino;
}

// In a child: closes `closed`, fills, and checks every standard descriptor
// and the number the next open gets. The exit status names the first fault.
int check_in_child(const std::vector<int>& closed) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct stat before[3]{};
    for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
    for (int fd : closed) ::close(fd);
    open_missing_standard_streams();
    for (int fd = 0; fd <= 2; ++fd) {
      const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (was_closed && !is_dev_null(fd)) ::_exit(10 + fd);
      if (was_closed && (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) ::_exit(20 + fd);
      if (was_closed && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0) ::_exit(30 + fd);
      if (!was_closed && !same_file(fd, before[fd])) ::_exit(40 + fd);
    }
    const int next = ::open("/", O_RDONLY | O_DIRECTORY);
    ::_exit(next > 2 ? 0 : 50 + next);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StandardStreams, ClosedOnesBecomeDevNullAndOpenOnesStay) {
  const std::vector<std::vector<int>> cases = {{}, {2}, {0}, {1}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    std::string name;
    for (int fd : closed) name += std::to_string(fd) + " ";
    EXPECT_EQ(check_in_child(closed), 0) << "closed: " << name;
  }
}

}  // namespace
}  // namespace mirva
